// The parallel directory walk.
#include "scan/scan_directory.h"

#include <algorithm>
#include <bit>
#include <functional>
#include <mutex>
#include <utility>

#include "scan/tree_memory.h"
#include "utils/parallel.h"
#include "utils/paths.h"
#include "utils/thread_scratch.h"
#include "utils/utf8.h"

namespace {

// A folder whose handle is not kept is reached from the nearest kept ancestor by a relative
// path; past this many components or bytes a folder keeps its handle whatever the budget, so
// that relative paths stay short and every chain holds at most one handle per this many levels.
constexpr size_t RELATIVE_MAX_COMPONENTS = 32;
constexpr size_t RELATIVE_MAX_BYTES = 2048;

// The open-file limit the walk asks for; a quarter of what it gets is the budget of folder
// handles kept open by all walks together, the rest stays for the program and other work.
constexpr size_t WANTED_OPEN_FILES = 16384;

std::atomic<size_t> g_kept_handles{0};

size_t kept_handle_budget() {
  static const size_t budget = platform::raise_open_file_limit(WANTED_OPEN_FILES) / 4;
  return budget;
}

// Each walking thread's progress state lives as long as the thread, across scans.
thread_local ProgressThrottle t_throttle;

// An open folder that folders below it are opened relative to, shared by the walks that
// still have such a folder to open: it closes when the last of them lets go.
struct OpenBase {
  explicit OpenBase(platform::DirHandle h) : handle(std::move(h)) {
    g_kept_handles.fetch_add(1, std::memory_order_relaxed);
  }
  OpenBase(const OpenBase&) = delete;
  OpenBase& operator=(const OpenBase&) = delete;
  ~OpenBase() { g_kept_handles.fetch_sub(1, std::memory_order_relaxed); }

  platform::DirHandle handle;
};

// How to open a folder: `relative` below `base`, the nearest ancestor whose handle is open
// (null for the walk's root, whose `relative` is its whole path).
struct FolderAt {
  std::shared_ptr<const OpenBase> base;
  std::string relative;
  size_t components = 0;

  const platform::DirHandle* base_handle() const { return base ? &base->handle : nullptr; }
};

// A file name whose file has other names too: its folder, its place and size there, and its
// identity.
struct LinkedFile {
  const DirNode* folder;
  uint32_t index;
  uint64_t size;
  uint64_t device;
  uint64_t file_id;
};

// The hard-linked names one walk met, from all its threads.
class HardLinkLog {
 public:
  void add(const std::vector<LinkedFile>& found) {
    if (found.empty()) return;
    std::lock_guard lock(m_mutex);
    m_found.append(found.data(), found.size());
  }
  ScratchArray<LinkedFile> take() { return std::move(m_found); }

 private:
  std::mutex m_mutex;
  ScratchArray<LinkedFile> m_found;
};

void count_failure(const ScanContext& ctx, uint32_t hr) {
  if (hr == platform::HR_FILE_NOT_FOUND) return;
  ctx.skipped->fetch_add(1, std::memory_order_relaxed);
  uint32_t expected = 0;
  ctx.first_error->compare_exchange_strong(expected, hr, std::memory_order_relaxed);
}

void progress_step(const DirNode& node, const ScanContext& ctx) {
  if (t_throttle.on_folder(ctx.now)) {
#ifdef _WIN32
    ctx.events.send(ScanEvent{ScanEvent::Progress{display_path(node.path())}});
#else
    // The path's bytes are shown as they are; a path object would split a deep folder's path
    // into thousands of components first.
    ctx.events.send(ScanEvent{ScanEvent::Progress{bytes_as_text(place_text(node.place()))}});
#endif
  }
}

// Whether a folder keeps its handle open while its subfolders are walked.
bool keep_handle(const FolderAt& at, const ScanContext& ctx) {
  if (at.base == nullptr) return true;  // the root: its children are never reopened by full path
  if (at.components >= RELATIVE_MAX_COMPONENTS || at.relative.size() >= RELATIVE_MAX_BYTES) {
    return true;
  }
  size_t budget = ctx.kept_handle_budget != 0 ? ctx.kept_handle_budget : kept_handle_budget();
  return g_kept_handles.load(std::memory_order_relaxed) < budget;
}

// Lists the open folder of `node`: its files and totals go into the node, its subfolders into
// `subdirs`. False (and the failure counted) when the folder could not be listed.
bool list_folder(DirNode& node, const platform::DirHandle& handle,
                                   std::vector<SubdirEntry>& subdirs, const ScanContext& ctx,
                                   HardLinkLog& links) {
  std::vector<LinkedFile> linked;
  // The thread's scratch list for the folder being listed; the node gets an exact-size copy
  // so that a million files cost no spare capacity.
  FileList& files = thread_scratch<FileList>();
  files.clear();
  files.reserve(32, 512);
  uint64_t own_size = 0;
  uint32_t hr = platform::list_directory(handle, [&](const platform::DirEntry& e) {
    switch (e.kind) {
      case platform::EntryKind::File:
        if (e.links > 1) {
          linked.push_back({&node, static_cast<uint32_t>(files.size()), e.size, e.device, e.file_id});
        }
        files.add(e.name, e.size, e.modified);
        own_size += e.size;
        break;
      case platform::EntryKind::Folder:
        if (subdirs.empty()) subdirs.reserve(8);
        subdirs.push_back({std::string(e.name), e.modified});
        break;
      case platform::EntryKind::Skipped:
        break;
    }
  });
  if (hr != 0) {
    count_failure(ctx, hr);
    subdirs.clear();
    return false;
  }
  node.set_files(files);
  node.total_size = own_size;
  node.file_count = node.files.size();
  files.clear();
  links.add(linked);
  progress_step(node, ctx);
  return true;
}

// One walk's shared state: what every folder of it needs, the pieces handed to the pool, and
// the first failure of its own (memory running out), after which every folder not yet entered
// is left empty, as after a cancel.
struct Walk {
  explicit Walk(const ScanContext& c) : ctx(c) {}

  bool stopped() const {
    return ctx.cancel->load(std::memory_order_relaxed) || failed.load(std::memory_order_relaxed);
  }
  // Records the exception being handled; the first one is rethrown once the walk is over.
  void fail() {
    std::lock_guard lock(error_mutex);
    if (!error) error = std::current_exception();
    failed.store(true, std::memory_order_relaxed);
  }

  const ScanContext& ctx;
  HardLinkLog links;
  parallel::TaskGroup pieces;
  std::atomic<bool> failed{false};
  std::mutex error_mutex;
  std::exception_ptr error;
};

// A folder with two or more subfolders, and the folders above it up to `top` that each had the
// next as their only subfolder. Each subfolder is a piece of the walk that any thread may take,
// so a wide level spreads over the pool; the piece that completes the last of them adds them
// up and goes on with the fork above. Nothing waits for a subfolder: however deep the tree
// and whatever its shape, a thread's stack holds one folder's walk at a time.
struct Fork {
  Fork* parent = nullptr;  // the fork whose subfolder `top` is; null at the walk's root
  DirNode* top = nullptr;
  std::vector<std::shared_ptr<DirNode>> chain;     // below `top`, each its parent's only subfolder
  std::vector<std::shared_ptr<DirNode>> children;  // the subfolders of the last folder, in order
  // Where the subfolders are opened from: the folder's own handle ("" relative), or the nearest
  // kept ancestor's and the path from it. Let go once every subfolder's walk has its own copy.
  FolderAt children_at;
  std::atomic<size_t> unstarted{0};
  std::atomic<size_t> unfinished{0};

  DirNode& folder() { return chain.empty() ? *top : *chain.back(); }
};

// Adds each folder of a chain to the one above it, deepest first, so that totals add up.
// Every folder's room for its child was reserved when the child was made: this never allocates.
void add_up_chain(DirNode& top, std::vector<std::shared_ptr<DirNode>>& chain) noexcept {
  for (size_t i = chain.size(); i-- > 0;) {
    DirNode& above = i == 0 ? top : *chain[i - 1];
    above.add_child(std::move(chain[i]));
  }
  chain.clear();
}

// Counts `count` subfolders of `fork` as done. The one that completes a fork adds its
// subfolders and its chain up, then counts itself as done in the fork above, and so on up.
void finish(Fork* fork, size_t count = 1) noexcept {
  while (fork != nullptr && fork->unfinished.fetch_sub(count, std::memory_order_acq_rel) == count) {
    std::unique_ptr<Fork> done(fork);
    DirNode& folder = fork->folder();
    for (auto& child : fork->children) {
      if (child) folder.add_child(std::move(child));
    }
    add_up_chain(*fork->top, fork->chain);
    fork = fork->parent;
    count = 1;
  }
}

// Counts `count` subfolders of `fork` as started: the last lets go of the handle they were
// opened from.
void started(Fork& fork, size_t count = 1) noexcept {
  if (fork.unstarted.fetch_sub(count, std::memory_order_acq_rel) == count) fork.children_at.base.reset();
}

// How subfolder `i` of `fork` is opened.
FolderAt child_at(const Fork& fork, size_t i) {
  std::string_view name = fork.children[i]->raw_name();
  const FolderAt& from = fork.children_at;
  if (from.relative.empty()) return {from.base, std::string(name), 1};
  std::string relative;
  relative.reserve(from.relative.size() + 1 + name.size());
  relative.append(from.relative).append(1, '/').append(name);
  return {from.base, std::move(relative), from.components + 1};
}

// The folders walked from a piece's first folder as long as each has exactly one subfolder.
struct Chain {
  std::vector<std::shared_ptr<DirNode>> below;  // below the first, each its parent's only subfolder
  std::vector<SubdirEntry> subdirs;             // of the last folder: none, or two or more
  platform::DirHandle handle;                   // the last folder's, open when it has subdirs
  bool first_leads_elsewhere = false;           // the first folder was a link: it is no folder
};

// Opens and lists `top`, reached as `at` says, and follows single subfolders in a loop, each
// opened relative to its parent's handle, which closes right after: a chain thousands of
// folders deep costs neither stack nor more than two open handles.
void walk_chain(Walk& w, DirNode& top, const FolderAt& at, Chain& c) {
  const ScanContext& ctx = w.ctx;
  DirNode* node = &top;
  platform::DirHandle parent;  // the handle a folder below `top` opens relative to
  std::string name;            // that folder's name
  try {
    for (;;) {
      if (w.stopped()) break;
      auto opened = node == &top ? ctx.open_dir(at.base_handle(), at.relative) : ctx.open_dir(&parent, name);
      if (!opened) {
        if (opened.error() != platform::HR_FOLDER_LINK) {
          count_failure(ctx, opened.error());
        } else if (node == &top) {
          c.first_leads_elsewhere = true;
        } else {
          // A link that the listing could not tell from a folder is left out, as links are.
          c.below.pop_back();
        }
        break;
      }
      c.handle = std::move(*opened);
      parent.close();
      if (!list_folder(*node, c.handle, c.subdirs, ctx, w.links) || c.subdirs.size() != 1) break;
      auto child = std::allocate_shared<DirNode>(TreeAllocator<DirNode>(), *node, c.subdirs[0].name);
      child->set_modified(c.subdirs[0].modified);
      node->children.reserve(1);
      c.below.push_back(child);
      node = child.get();
      parent = std::move(c.handle);
      name = std::move(c.subdirs[0].name);
      c.subdirs.clear();
    }
  } catch (...) {
    w.fail();
    c.subdirs.clear();
  }
}

// Makes the fork for the last folder of `c`, whose subfolders become its pieces, or returns
// null (the failure recorded) when memory runs out: the folder then stays without them.
Fork* make_fork(Walk& w, Fork* parent, DirNode& top, const FolderAt& top_at, Chain& c) {
  try {
    DirNode& folder = c.below.empty() ? top : *c.below.back();
    std::vector<std::shared_ptr<DirNode>> children;
    children.reserve(c.subdirs.size());
    for (const SubdirEntry& entry : c.subdirs) {
      auto child = std::allocate_shared<DirNode>(TreeAllocator<DirNode>(), folder, entry.name);
      child->set_modified(entry.modified);
      children.push_back(std::move(child));
    }
    folder.children.reserve(children.size());

    // With its handle not kept, the folder's subfolders are reached from the nearest kept
    // ancestor: for a folder at the end of a chain, the piece's own base.
    FolderAt from;
    bool keep = false;
    if (c.below.empty()) {
      keep = keep_handle(top_at, w.ctx);
      if (!keep) from = top_at;
    } else if (top_at.base == nullptr || top_at.components + c.below.size() >= RELATIVE_MAX_COMPONENTS) {
      keep = true;
    } else {
      from = {top_at.base, top_at.relative, top_at.components + c.below.size()};
      for (const auto& f : c.below) from.relative.append(1, '/').append(f->raw_name());
      keep = keep_handle(from, w.ctx);
    }
    if (keep) from = {std::make_shared<const OpenBase>(std::move(c.handle)), std::string(), 0};

    auto fork = std::make_unique<Fork>();
    fork->parent = parent;
    fork->top = &top;
    fork->children = std::move(children);
    fork->children_at = std::move(from);
    fork->unstarted.store(fork->children.size(), std::memory_order_relaxed);
    fork->unfinished.store(fork->children.size(), std::memory_order_relaxed);
    fork->chain = std::move(c.below);
    c.handle.close();
    return fork.release();
  } catch (...) {
    w.fail();
    return nullptr;
  }
}

// Walks `top`, reached as `at` says, as far as one piece goes: its chain of single subfolders,
// then the fork at its end, which is returned. Without one (no or failed subfolders, a stop)
// the piece is done: its chain is added up and counted as done in `parent`. `top_slot` holds
// `top` among its fork's subfolders (null for the walk's root); a `top` that turns out to lead
// elsewhere is taken out of it, so that the fork adds it up as no folder.
Fork* walk_piece(Walk& w, Fork* parent, DirNode& top, const FolderAt& at,
                 std::shared_ptr<DirNode>* top_slot = nullptr) {
  Chain c;
  walk_chain(w, top, at, c);
  if (c.subdirs.size() >= 2) {
    if (Fork* fork = make_fork(w, parent, top, at, c)) return fork;
  }
  add_up_chain(top, c.below);
  if (c.first_leads_elsewhere && top_slot != nullptr) top_slot->reset();
  finish(parent);
  return nullptr;
}

// Walks subfolders [begin, end) of `fork` and everything below them. All but the first are
// handed to the pool in halves, as a parallel loop splits its range; the first is walked here,
// and at the fork below it the same again: a loop, never a call per level.
void walk_from(Walk& w, Fork* fork, size_t begin, size_t end) {
  for (;;) {
    while (end - begin > 1) {
      size_t middle = begin + (end - begin) / 2;
      try {
        w.pieces.run([&w, fork, middle, end] { walk_from(w, fork, middle, end); });
      } catch (...) {
        w.fail();
        started(*fork, end - middle);
        finish(fork, end - middle);
      }
      end = middle;
    }
    FolderAt at;
    try {
      at = child_at(*fork, begin);
    } catch (...) {
      w.fail();
      started(*fork);
      finish(fork);
      return;
    }
    started(*fork);
    fork = walk_piece(w, fork, *fork->children[begin], at, &fork->children[begin]);
    if (fork == nullptr) return;
    begin = 0;
    end = fork->children.size();
  }
}

// Calls visit(node, rank) for the folders of the tree below and with `root`, where `rank` is
// the folder's place in tree order (the root 0, then each subtree in enumeration order). The
// rank comes from the folder counts, so subtrees are visited side by side on the pool; a
// subtree's folders are visited after their parent, and skipped when `visit` returns false.
// No recursion: a tree can be deeper than any thread's stack.
template <class Visit>
void visit_folders_ranked(const DirNode& root, const Visit& visit) {
  struct Unit {
    const DirNode* node;
    uint64_t rank;
  };
  // Folders with more folders below than a share of the whole are visited here, one by one,
  // and their subfolders become pieces for the pool; the rest are whole pieces. A bounded
  // count of such splits keeps a very deep chain from being split level by level.
  const uint64_t split_above = std::max<uint64_t>(root.dir_count / 64, 16);
  size_t splits_left = 4096;
  // Visits the folder; unless told to skip its subtree, puts its subfolders on `into`.
  auto open_up = [&](Unit u, std::vector<Unit>& into) {
    if (!visit(*u.node, u.rank)) return;
    uint64_t next = u.rank + 1;
    for (const auto& child : u.node->children) {
      into.push_back({child.get(), next});
      next += child->dir_count + 1;
    }
  };
  std::vector<Unit> pieces;
  std::vector<Unit> open{{&root, 0}};
  while (!open.empty()) {
    Unit u = open.back();
    open.pop_back();
    if (u.node->dir_count <= split_above || splits_left == 0) {
      pieces.push_back(u);
    } else {
      --splits_left;
      open_up(u, open);
    }
  }
  parallel::for_each_index(pieces.size(), 1, [&](size_t i) {
    std::vector<Unit> stack{pieces[i]};
    while (!stack.empty()) {
      Unit u = stack.back();
      stack.pop_back();
      open_up(u, stack);
    }
  });
}

// The (device, file id) pairs met so far, in one open-addressed table sized up front: tens of
// thousands of linked names on a large disk, each looked up once.
class FileIdSet {
 public:
  explicit FileIdSet(size_t most) { m_slots.assign(std::bit_ceil(std::max<size_t>(most * 2, 16)), EMPTY); }

  // False when the pair was there already.
  bool insert(uint64_t device, uint64_t file_id) {
    if (device == EMPTY.device && file_id == EMPTY.file_id) return !std::exchange(m_has_empty_pair, true);
    const size_t mask = m_slots.size() - 1;
    size_t i = static_cast<size_t>((file_id * 0x9E3779B97F4A7C15ull ^ device) * 0xBF58476D1CE4E5B9ull >> 17) & mask;
    for (;; i = (i + 1) & mask) {
      Slot& slot = m_slots[i];
      if (slot.device == EMPTY.device && slot.file_id == EMPTY.file_id) {
        slot = {device, file_id};
        return true;
      }
      if (slot.device == device && slot.file_id == file_id) return false;
    }
  }

 private:
  struct Slot {
    uint64_t device;
    uint64_t file_id;
  };
  // Marks a free slot; the pair itself, should a file have it, is kept aside.
  static constexpr Slot EMPTY{~uint64_t{0}, ~uint64_t{0}};
  ScratchArray<Slot> m_slots;
  bool m_has_empty_pair = false;
};

// Takes the bytes of every name of a hard-linked file but the first out of the folder sizes,
// and marks those names as not counted, so that what adds up sizes name by name (the
// statistics) counts them alike. The first is the first met in tree order (own files before
// subfolders, both in enumeration order), not the first the parallel walk happened to list, so
// the same tree always gives the same folder sizes. Nodes are still private to the walk, hence
// the const_cast.
void count_hard_links_once(DirNode& root, const ScratchArray<LinkedFile>& linked) {
  if (linked.empty()) return;
  // Each folder's linked names lie together in the log, in listing order: one run a folder.
  // The passing tables live in scratch pages: on a large disk they hold tens of thousands of
  // names, and are gone right after.
  struct Run {
    const DirNode* folder;
    size_t begin;
    size_t end;
    uint64_t rank;
    uint64_t removed;  // bytes of this folder's names met before in tree order; then up to it
  };
  ScratchArray<Run> runs;
  for (size_t i = 0; i < linked.size(); ++i) {
    if (i == 0 || linked[i].folder != linked[i - 1].folder) runs.push_back({linked[i].folder, i, i, 0, 0});
    runs.back().end = i + 1;
  }
  auto by_folder = [](const Run& a, const Run& b) { return std::less<const DirNode*>()(a.folder, b.folder); };
  std::sort(runs.begin(), runs.end(), by_folder);

  // The rank of every folder holding linked names, then the names in tree order.
  visit_folders_ranked(root, [&](const DirNode& node, uint64_t rank) {
    Run key{&node, 0, 0, 0, 0};
    auto it = std::lower_bound(runs.begin(), runs.end(), key, by_folder);
    if (it != runs.end() && it->folder == &node) it->rank = rank;
    return true;
  });
  std::sort(runs.begin(), runs.end(), [](const Run& a, const Run& b) { return a.rank < b.rank; });
  // The folders that lose bytes move to the front, ranks ascending, each with the bytes lost by
  // them up to it, inclusive.
  size_t losing = 0;
  {
    FileIdSet seen(linked.size());
    for (Run& run : runs) {
      uint64_t removed = 0;
      for (size_t i = run.begin; i < run.end; ++i) {
        const LinkedFile& f = linked[i];
        if (seen.insert(f.device, f.file_id)) continue;
        removed += f.size;
        const_cast<DirNode*>(f.folder)->files.mark_uncounted(f.index);
      }
      if (removed == 0) continue;
      runs[losing].rank = run.rank;
      runs[losing].removed = (losing == 0 ? 0 : runs[losing - 1].removed) + removed;
      ++losing;
    }
  }
  if (losing == 0) return;

  // A folder's subtree holds the ranks from its own to its own plus its folder count.
  const Run* first_losing = runs.begin();
  const Run* end_losing = runs.begin() + losing;
  auto removed_below = [&](uint64_t first, uint64_t last) -> uint64_t {
    auto rank_less = [](const Run& r, uint64_t rank) { return r.rank < rank; };
    auto rank_greater = [](uint64_t rank, const Run& r) { return rank < r.rank; };
    const Run* lo = std::lower_bound(first_losing, end_losing, first, rank_less);
    const Run* hi = std::upper_bound(first_losing, end_losing, last, rank_greater);
    if (hi == lo) return 0;
    return (hi - 1)->removed - (lo == first_losing ? 0 : (lo - 1)->removed);
  };
  visit_folders_ranked(root, [&](const DirNode& node, uint64_t rank) {
    uint64_t removed = removed_below(rank, rank + node.dir_count);
    if (removed == 0) return false;
    const_cast<DirNode&>(node).total_size -= removed;
    return true;
  });
}

}  // namespace

void ensure_scan_pool_configured() {
  parallel::use_worker_stacks();
  static const bool heap_steps = [] {
    platform::use_large_heap_steps();
    return true;
  }();
  (void)heap_steps;
}

DirNode scan_directory(const std::filesystem::path& path, const ScanContext& ctx) {
  DirNode root(path);
  ensure_scan_pool_configured();
  Walk w(ctx);
  if (Fork* fork = walk_piece(w, nullptr, root, FolderAt{nullptr, utf8_from_path(path), 0})) {
    walk_from(w, fork, 0, fork->children.size());
  }
  w.pieces.wait();
  if (w.error) std::rethrow_exception(w.error);
  HardLinkLog& links = w.links;
  // The scratch blocks the walk's threads kept go before the tree is complete: only the
  // hard-link pass's own tables come on top of it.
  tree_memory::trim_scratch();
  count_hard_links_once(root, links.take());
  tree_memory::trim_scratch();
  return root;
}
