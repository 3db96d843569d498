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

// From this many subfolders on, a folder's children are walked on the pool. Where directory
// entries carry sizes and times (Windows), a folder costs one enumeration and pool tasks only
// pay off from about 8 subfolders. Here every entry needs its own stat call, so even two
// subfolders are worth splitting: deep, narrow trees would otherwise keep most cores idle
// (1 M files: 1.6 s with 8, 0.6 s with 2 on 8 cores). Results and their order are the same.
constexpr size_t PARALLEL_MIN_SUBDIRS = 2;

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


// How to open a folder: `relative` below `base`, the nearest ancestor whose handle is open
// (null for the walk's root, whose `relative` is its whole path).
struct FolderAt {
  const platform::DirHandle* base = nullptr;
  std::string relative;
  size_t components = 0;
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

void walk_folder(DirNode& top, const FolderAt& top_at, const ScanContext& ctx, HardLinkLog& links);

DirNodePtr walk_subfolder(const DirNode& parent, const FolderAt& parent_at,
                          const platform::DirHandle* parent_handle, const SubdirEntry& entry,
                          const ScanContext& ctx, HardLinkLog& links) {
  FolderAt at;
  if (parent_handle != nullptr) {
    at = {parent_handle, entry.name, 1};
  } else {
    at = {parent_at.base, parent_at.relative + "/" + entry.name, parent_at.components + 1};
  }
  // Made in place, so that the hard-link log can point at it.
  auto node = std::allocate_shared<DirNode>(TreeAllocator<DirNode>(), parent, entry.name);
  node->set_modified(entry.modified);
  walk_folder(*node, at, ctx, links);
  return node;
}

// Lists the open folder of `node`: its files and totals go into the node, its subfolders into
// `subdirs`. False (and the failure counted) when the folder could not be listed. Kept out of
// line so that the listing's locals do not sit on the stack of every level of a deep walk.
[[gnu::noinline]] bool list_folder(DirNode& node, const platform::DirHandle& handle,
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

// Walks the subfolders of `node`, whose handle is open. `at` says how the node was reached; it
// is where the subfolders are reached from when the node's handle is not kept.
void walk_subfolders(DirNode& node, const FolderAt& at, bool keep, platform::DirHandle& handle,
                     const std::vector<SubdirEntry>& subdirs, const ScanContext& ctx,
                     HardLinkLog& links) {
  if (keep) {
    g_kept_handles.fetch_add(1, std::memory_order_relaxed);
  } else {
    handle.close();
  }
  const platform::DirHandle* own = keep ? &handle : nullptr;

  if (subdirs.size() < PARALLEL_MIN_SUBDIRS) {
    node.children.reserve(subdirs.size());
    for (const auto& entry : subdirs) {
      node.add_child(walk_subfolder(node, at, own, entry, ctx, links));
    }
  } else {
    ensure_scan_pool_configured();
    std::vector<DirNodePtr> children(subdirs.size());
    parallel::for_each_index(subdirs.size(), 1, [&](size_t i) {
      children[i] = walk_subfolder(node, at, own, subdirs[i], ctx, links);
    });
    node.children.reserve(children.size());
    for (auto& child : children) node.add_child(std::move(child));
  }
  if (keep) g_kept_handles.fetch_sub(1, std::memory_order_relaxed);
}

// Walks `top`, reached as `top_at` says, and everything below it. A folder whose only subfolder
// is another folder is followed in a loop rather than by recursion, and the single subfolder
// opens relative to its parent's handle, which closes right after: a chain thousands of
// folders deep costs neither stack nor more than two open handles.
void walk_folder(DirNode& top, const FolderAt& top_at, const ScanContext& ctx, HardLinkLog& links) {
  std::vector<std::shared_ptr<DirNode>> chain;  // the folders below `top`, each its parent's only one
  DirNode* node = &top;
  const FolderAt* at = &top_at;
  FolderAt chain_at;               // how the last folder of the chain is reached
  platform::DirHandle parent;      // the handle `chain_at` is relative to
  platform::DirHandle handle;
  std::vector<SubdirEntry> subdirs;
  for (;;) {
    if (ctx.cancel->load(std::memory_order_relaxed)) break;
    auto opened = ctx.open_dir(at->base, at->relative);
    if (!opened) {
      count_failure(ctx, opened.error());
      break;
    }
    handle = std::move(*opened);
    if (!list_folder(*node, handle, subdirs, ctx, links) || subdirs.size() != 1) break;
    auto child = std::allocate_shared<DirNode>(TreeAllocator<DirNode>(), *node, subdirs[0].name);
    child->set_modified(subdirs[0].modified);
    node = child.get();
    chain.push_back(std::move(child));
    parent = std::move(handle);
    chain_at = {&parent, std::move(subdirs[0].name), 1};
    at = &chain_at;
    subdirs.clear();
  }

  if (!subdirs.empty()) {
    // With its handle not kept, the folder's subfolders are reached from the nearest kept
    // ancestor: for a folder at the end of a chain, the walk's own base.
    bool keep = false;
    FolderAt rebased;
    if (chain.empty()) {
      keep = keep_handle(top_at, ctx);
    } else if (top_at.base == nullptr ||
               top_at.components + chain.size() >= RELATIVE_MAX_COMPONENTS) {
      keep = true;
    } else {
      rebased = {top_at.base, top_at.relative, top_at.components + chain.size()};
      for (const auto& folder : chain) {
        rebased.relative.push_back('/');
        rebased.relative.append(folder->raw_name());
      }
      keep = keep_handle(rebased, ctx);
      at = &rebased;
    }
    parent.close();
    walk_subfolders(*node, *at, keep, handle, subdirs, ctx, links);
  }

  for (size_t i = chain.size(); i-- > 0;) {
    DirNode& above = i == 0 ? top : *chain[i - 1];
    above.add_child(std::move(chain[i]));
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
  HardLinkLog links;
  walk_folder(root, FolderAt{nullptr, utf8_from_path(path), 0}, ctx, links);
  // The scratch blocks the walk's threads kept go before the tree is complete: only the
  // hard-link pass's own tables come on top of it.
  tree_memory::trim_scratch();
  count_hard_links_once(root, links.take());
  tree_memory::trim_scratch();
  return root;
}
