// The parallel directory walk.
#include "scan/scan_directory.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <utility>

#include "scan/tree_memory.h"
#include "utils/parallel.h"
#include "utils/paths.h"
#include "utils/thread_scratch.h"
#include "utils/utf8.h"

namespace {

// Past this many bytes a path below an open folder is opened in several steps, each below the
// last, so that no step passes the system's path limit.
constexpr size_t RELATIVE_MAX_BYTES = 2048;

// The open-file limit the walk asks for. A quarter of what it gets is the budget of folder
// handles kept open by all walks together, another quarter the handles its walking threads
// hold for a moment each (HANDLES_PER_WALKER at most), the rest stays for the program and
// other work.
constexpr size_t WANTED_OPEN_FILES = 16384;
constexpr size_t HANDLES_PER_WALKER = 2;

// A walk that ran out of handles and has none left to let go on its own way up waits this long
// for its other threads to close one before it tries again, and gives up after this many
// waits in a row in which none was.
constexpr auto RELEASE_WAIT = std::chrono::milliseconds(20);
constexpr unsigned MAX_IDLE_WAITS = 50;

std::atomic<size_t> g_kept_handles{0};

struct HandleBudget {
  size_t kept;     // folder handles kept open by all walks together
  size_t walkers;  // threads of one walk that walk at once
};

const HandleBudget& default_handle_budget() {
  static const HandleBudget budget = [] {
    size_t quarter = platform::raise_open_file_limit(WANTED_OPEN_FILES) / 4;
    return HandleBudget{quarter, std::max<size_t>(1, quarter / HANDLES_PER_WALKER)};
  }();
  return budget;
}

// Each walking thread's progress state lives as long as the thread, across scans.
thread_local ProgressThrottle t_throttle;

struct Walk;

// An open folder that folders below it are opened relative to: a fork's own handle, shared by
// the forks below it that reach their subfolders through it. It closes when the last lets go.
struct OpenBase {
  OpenBase(Walk& w, platform::DirHandle h, const FolderPlace& p);
  OpenBase(const OpenBase&) = delete;
  OpenBase& operator=(const OpenBase&) = delete;
  ~OpenBase();

  Walk& walk;
  platform::DirHandle handle;
  const FolderPlace* place;  // the folder's; the tree outlives every handle of its walk
};

using BaseRef = std::shared_ptr<const OpenBase>;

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
  if (ctx.reasons != nullptr) ctx.reasons->add(hr);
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

// Lists the open folder of `node`: its files and totals go into the node, its subfolders into
// `subdirs`. A folder that could not be listed whole, or some of whose entries could not be
// examined, is counted as failed and keeps what could be read of it.
void list_folder(DirNode& node, const platform::DirHandle& handle, std::vector<SubdirEntry>& subdirs,
                 const ScanContext& ctx, HardLinkLog& links) {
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
  if (hr != 0) count_failure(ctx, hr);
  node.set_files(files);
  node.total_size = own_size;
  node.file_count = node.files.size();
  files.clear();
  links.add(linked);
  progress_step(node, ctx);
}

struct Fork;

// One walk's shared state: what every folder of it needs, the pieces handed to the pool, the
// handle budget, the threads walking, and the first failure of its own (memory running out),
// after which every folder not yet entered is left empty, as after a cancel.
struct Walk {
  explicit Walk(const ScanContext& c)
      : ctx(c),
        budget(c.kept_handle_budget != 0 ? c.kept_handle_budget : default_handle_budget().kept),
        walkers_allowed(default_handle_budget().walkers) {}

  bool stopped() const {
    return ctx.cancel->load(std::memory_order_relaxed) || failed.load(std::memory_order_relaxed);
  }
  // Records the exception being handled; the first one is rethrown once the walk is over.
  void fail() {
    std::lock_guard lock(error_mutex);
    if (!error) error = std::current_exception();
    failed.store(true, std::memory_order_relaxed);
  }

  // The system refused a handle: from now on the walk keeps at most half the handles kept now.
  void lower_budget() {
    size_t half = g_kept_handles.load(std::memory_order_relaxed) / 2;
    size_t current = budget.load(std::memory_order_relaxed);
    while (half < current && !budget.compare_exchange_weak(current, half, std::memory_order_relaxed)) {
    }
  }
  // Called by each of the walk's kept handles right after it closed.
  void base_closed() {
    bases.fetch_sub(1, std::memory_order_seq_cst);
    handle_closed();
  }
  // Called right after one of the walk's handles closed: wakes the threads waiting for one.
  void handle_closed() {
    if (waiters.load(std::memory_order_seq_cst) == 0) return;
    std::lock_guard lock(release_mutex);
    ++releases;
    released.notify_all();
  }
  // Returns when a handle of the walk closed, or after RELEASE_WAIT at the latest; true when one
  // did. When all the walk's threads wait, none would close one: the last to come first calls
  // `retreat(false)`, which closes the thread's own handle if it holds one (and says so), so
  // that another gets on with its folder. The caller must hold no fork's lock.
  template <class Retreat>
  bool wait_for_release(const Retreat& retreat) {
    waiters.fetch_add(1, std::memory_order_seq_cst);
    bool everyone_waits;
    {
      std::lock_guard lock(release_mutex);
      ++stuck;
      everyone_waits = stuck >= walking.load(std::memory_order_seq_cst);
    }
    if (everyone_waits && retreat(false)) handle_closed();
    bool closed;
    {
      std::unique_lock lock(release_mutex);
      uint64_t seen = releases;
      closed = released.wait_for(lock, RELEASE_WAIT, [&] { return releases != seen; });
      --stuck;
    }
    waiters.fetch_sub(1, std::memory_order_seq_cst);
    return closed;
  }

  // A thread takes a turn before it opens any folder and gives it back when it holds none.
  // Turns are as many as the handles allow (see fewer_walkers); the rest wait for one. Taking
  // and giving back a turn is a counter's step unless turns run short.
  void enter() {
    if (try_take_turn()) return;
    std::unique_lock lock(turn_mutex);
    turn_waiters.fetch_add(1, std::memory_order_seq_cst);
    turn_free.wait(lock, [&] { return try_take_turn(); });
    turn_waiters.fetch_sub(1, std::memory_order_seq_cst);
  }
  void leave() {
    walking.fetch_sub(1, std::memory_order_seq_cst);
    if (turn_waiters.load(std::memory_order_seq_cst) != 0) {
      std::lock_guard lock(turn_mutex);
      turn_free.notify_all();
    }
    handle_closed();
  }
  bool try_take_turn() {
    if (walking.fetch_add(1, std::memory_order_seq_cst) < walkers_allowed.load(std::memory_order_seq_cst)) {
      return true;
    }
    walking.fetch_sub(1, std::memory_order_seq_cst);
    return false;
  }
  // The handles ran out with none of the thread's own to let go: from now on at most half the
  // threads walking now walk at once (one at least). Those walking go on.
  void fewer_walkers() {
    size_t allowed = walkers_allowed.load(std::memory_order_seq_cst);
    size_t fewer = std::max<size_t>(1, std::min(allowed, walking.load(std::memory_order_seq_cst) / 2));
    while (fewer < allowed && !walkers_allowed.compare_exchange_weak(allowed, fewer, std::memory_order_seq_cst)) {
    }
  }

  // Forks that keep a handle of their own, so that a thread left without handles can let go
  // of any of them (see let_go_everywhere).
  void keeping(Fork& f);
  void not_keeping(Fork& f);

  const ScanContext& ctx;
  HardLinkLog links;
  parallel::TaskGroup pieces;
  std::atomic<bool> failed{false};
  std::mutex error_mutex;
  std::exception_ptr error;
  // The handles this walk's forks may keep, with those of other walks; lowered when the system
  // runs out of handles.
  std::atomic<size_t> budget;
  std::atomic<size_t> bases{0};  // the walk's kept handles open now
  std::atomic<unsigned> waiters{0};
  std::mutex release_mutex;
  std::condition_variable released;
  uint64_t releases = 0;  // guarded by release_mutex
  size_t stuck = 0;       // threads waiting for a handle to close; guarded by release_mutex
  std::atomic<size_t> walking{0};  // threads holding a turn (and, for a moment, those trying)
  std::atomic<size_t> walkers_allowed;
  std::atomic<unsigned> turn_waiters{0};
  std::mutex turn_mutex;
  std::condition_variable turn_free;
  std::mutex keeping_mutex;
  Fork* keepers = nullptr;  // the forks keeping a handle, linked; guarded by keeping_mutex
};

// A turn of a walking thread (Walk::enter), given back when it ends.
class Turn {
 public:
  explicit Turn(Walk& w) : m_walk(w) { w.enter(); }
  Turn(const Turn&) = delete;
  Turn& operator=(const Turn&) = delete;
  ~Turn() { m_walk.leave(); }

 private:
  Walk& m_walk;
};

OpenBase::OpenBase(Walk& w, platform::DirHandle h, const FolderPlace& p)
    : walk(w), handle(std::move(h)), place(&p) {
  g_kept_handles.fetch_add(1, std::memory_order_relaxed);
  walk.bases.fetch_add(1, std::memory_order_relaxed);
}

OpenBase::~OpenBase() {
  handle.close();
  g_kept_handles.fetch_sub(1, std::memory_order_relaxed);
  walk.base_closed();
}

// A folder with two or more subfolders, and the folders above it up to `top` that each had the
// next as their only subfolder. Each subfolder is a piece of the walk that any thread may take,
// so a wide level spreads over the pool; the piece that completes the last of them adds them
// up and goes on with the fork above. Nothing waits for a subfolder: however deep the tree
// and whatever its shape, a thread's stack holds one folder's walk at a time.
struct Fork {
  Walk* walk = nullptr;
  Fork* parent = nullptr;  // the fork whose subfolder `top` is; null at the walk's root
  DirNode* top = nullptr;
  std::vector<std::shared_ptr<DirNode>> chain;     // below `top`, each its parent's only subfolder
  std::vector<std::shared_ptr<DirNode>> children;  // the subfolders of the last folder, in order
  // Where the subfolders are opened from: the folder's own handle (`owns`), or a kept
  // ancestor's. Let go once every subfolder has started (but at the walk's first fork, which
  // every other fork has above it), or to make room when the system runs out of handles; the
  // subfolders then open from the nearest fork above that still has one.
  std::mutex mutex;
  BaseRef from;       // guarded by `mutex`
  bool owns = false;  // guarded by `mutex`
  std::atomic<size_t> unstarted{0};
  std::atomic<size_t> unfinished{0};
  // Among the walk's forks that keep a handle (Walk::keepers), while `kept_listed`.
  bool kept_listed = false;  // guarded by the walk's keeping_mutex
  Fork* prev_kept = nullptr;
  Fork* next_kept = nullptr;

  DirNode& folder() { return chain.empty() ? *top : *chain.back(); }
};

void Walk::keeping(Fork& f) {
  std::lock_guard lock(keeping_mutex);
  if (f.kept_listed) return;
  f.kept_listed = true;
  f.prev_kept = nullptr;
  f.next_kept = keepers;
  if (keepers != nullptr) keepers->prev_kept = &f;
  keepers = &f;
}

void Walk::not_keeping(Fork& f) {
  std::lock_guard lock(keeping_mutex);
  if (!f.kept_listed) return;
  f.kept_listed = false;
  (f.prev_kept != nullptr ? f.prev_kept->next_kept : keepers) = f.next_kept;
  if (f.next_kept != nullptr) f.next_kept->prev_kept = f.prev_kept;
}

// The nearest open folder that the subfolders of `fork` can be opened from, and the forks on
// the way to it (`fork` first) that keep none of their own: its own handle, a kept ancestor's
// it keeps open for itself, or the nearest a fork above it owns.
BaseRef nearest_base(Fork& fork, std::vector<Fork*>& between) {
  between.clear();
  BaseRef kept;  // the first ancestor's handle a fork on the way keeps open for itself
  for (Fork* f = &fork; f != nullptr; f = f->parent) {
    std::lock_guard lock(f->mutex);
    if (f->from && f->owns) return f->from;
    if (kept && kept->place == &f->folder().place()) return kept;
    if (!kept) kept = f->from;
    between.push_back(f);
  }
  return kept;
}

// Opens the folder at `place` below the open folder `base` at `base_place`, in steps of at
// most RELATIVE_MAX_BYTES of path, each below the last, so that a step holds two handles at
// most.
std::expected<platform::DirHandle, uint32_t> open_steps(const ScanContext& ctx, const platform::DirHandle& base,
                                                        const FolderPlace* base_place, const FolderPlace& place) {
  if (place.parent() == base_place) return ctx.open_dir(&base, place.raw_name());
  std::vector<std::string_view> names;  // from `place` up, the last one right below `base`
  for (const FolderPlace* p = &place; p != base_place; p = p->parent()) {
    if (p == nullptr) return std::unexpected(platform::HR_FAIL);
    names.push_back(p->raw_name());
  }
  platform::DirHandle step;
  std::string relative;
  for (size_t i = names.size(); i > 0;) {
    relative.assign(names[--i]);
    while (i > 0 && relative.size() + 1 + names[i - 1].size() <= RELATIVE_MAX_BYTES) {
      relative.append(1, '/').append(names[--i]);
    }
    auto opened = ctx.open_dir(step.is_open() ? &step : &base, relative);
    if (!opened) return opened;
    step = std::move(*opened);
  }
  return step;
}

// Opens the folder at `place` below the open folder `from`, as `open_steps` does. Without
// `from`, `place` is the walk's root: opened by its path, or, where it is a folder of a larger
// tree (`DirNode::empty_like`), from that tree's root, the folder the user chose, by the names
// below it: its own path may be past the system's limit, and no link met on it is followed.
std::expected<platform::DirHandle, uint32_t> open_below(const ScanContext& ctx, const OpenBase* from,
                                                        const FolderPlace& place) {
  if (from != nullptr) return open_steps(ctx, from->handle, from->place, place);
  // Only a root is ever opened by its path: anything else would be looked up from the current
  // folder.
  const FolderPlace& top = root_place(place);
  auto opened = ctx.open_dir(nullptr, top.raw_name());
  if (!opened || &top == &place) return opened;
  return open_steps(ctx, *opened, &top, place);
}

// The open folder that the subfolders of `fork` are opened from. Where that is several forks
// up and the budget allows, the fork halfway first gets a handle of its own, and so on down:
// subfolders left waiting along a deep path, which a lone thread takes deepest first, then
// reopen by short paths, not each by the whole way from a kept folder far above. Those handles
// go as their forks' subfolders start.
BaseRef children_base(Walk& w, Fork& fork) {
  constexpr size_t LADDER_FROM_FORKS = 4;
  std::vector<Fork*> between;
  for (;;) {
    BaseRef base = nearest_base(fork, between);
    if (base == nullptr || between.size() < LADDER_FROM_FORKS ||
        g_kept_handles.load(std::memory_order_relaxed) >= w.budget.load(std::memory_order_relaxed)) {
      return base;
    }
    // Only a fork with subfolders still to start lets its handle go again before it is done.
    std::erase_if(between, [](const Fork* f) { return f->unstarted.load(std::memory_order_acquire) == 0; });
    if (between.size() < 2) return base;
    Fork& middle = *between[between.size() / 2];
    auto opened = open_below(w.ctx, base.get(), middle.folder().place());
    if (!opened) return base;
    auto own = std::make_shared<const OpenBase>(w, std::move(*opened), middle.folder().place());
    std::lock_guard lock(middle.mutex);
    if (middle.unstarted.load(std::memory_order_acquire) == 0 || (middle.from && middle.owns)) return base;
    middle.from = std::move(own);
    middle.owns = true;
    w.keeping(middle);
  }
}

// Lets go of the handles the forks from `fork` up keep, to make room when the system runs out:
// every second one they own, the nearest kept, and every ancestor's they keep open for
// themselves; when that finds none, all of them. The walk's first fork keeps its own. True
// when any was let go.
bool let_go_above(Fork& fork) {
  for (bool all : {false, true}) {
    bool any = false;
    size_t owned = 0;
    for (Fork* f = &fork; f->parent != nullptr; f = f->parent) {
      std::lock_guard lock(f->mutex);
      if (!f->from) continue;
      if (!all && f->owns && owned++ % 2 == 0) continue;
      f->from.reset();
      any = true;
    }
    if (any) return true;
  }
  return false;
}

// Lets go of the handles that forks of the walk keep, but the first fork's: for a thread that
// ran out of handles with none of its own to let go and no other thread walking, which would
// close one. Their subfolders then open from the first fork's handle. A fork whose lock is
// taken keeps its handle. True when any was let go.
bool let_go_everywhere(Walk& w) {
  std::vector<BaseRef> gone;  // closed once no lock is held
  std::lock_guard lock(w.keeping_mutex);
  for (Fork* f = w.keepers; f != nullptr; f = f->next_kept) {
    if (f->parent == nullptr) continue;
    // The other order of these two locks is taken where a fork starts keeping a handle.
    std::unique_lock fork_lock(f->mutex, std::try_to_lock);
    if (fork_lock.owns_lock() && f->from) gone.push_back(std::move(f->from));
  }
  return !gone.empty();
}

// The handle of the walk's first fork, which the forks below `fork` can always open from.
BaseRef first_base(Fork& fork) {
  Fork* first = &fork;
  while (first->parent != nullptr) first = first->parent;
  std::lock_guard lock(first->mutex);
  return first->from;
}

// Opens a folder with `open` for a piece of `fork` (null for the pieces above the first fork).
// When the handles run out, the walk keeps fewer from then on, lets go of those kept for the
// forks from `fork` up and tries again; with none left there, fewer threads walk from then on
// and the thread waits for the walk's other threads to close one of theirs (calling `retreat`
// first when all of them wait, see Walk::wait_for_release). With no other thread walking, it
// lets go of every fork's handle but the first's, and then of its own but the first fork's
// (`retreat(true)`). Fails with HR_TOO_MANY_OPEN_FILES only when the walk keeps no handle it
// could let go and no other thread of it walks, or when none closed in MAX_IDLE_WAITS waits in
// a row.
template <class Open, class Retreat>
std::expected<platform::DirHandle, uint32_t> open_retrying(Walk& w, Fork* fork, const Open& open,
                                                           const Retreat& retreat) {
  for (unsigned idle = 0;;) {
    auto opened = open();
    if (opened || opened.error() != platform::HR_TOO_MANY_OPEN_FILES) return opened;
    w.lower_budget();
    if (fork != nullptr && let_go_above(*fork)) continue;
    w.fewer_walkers();
    if (w.walking.load(std::memory_order_seq_cst) <= 1) {
      if (let_go_everywhere(w) || retreat(true)) continue;
      if (w.bases.load(std::memory_order_seq_cst) <= 2) return opened;
    }
    if (w.wait_for_release(retreat)) {
      idle = 0;
    } else if (++idle == MAX_IDLE_WAITS) {
      return opened;
    }
  }
}

// The fewest folders between a fork that keeps its handle and the nearest kept one above it,
// with `kept` handles kept of `budget`: one (every fork keeps its own) while under a quarter of
// the budget is used, then ever more. Subfolders waiting on one thread along a path thousands of levels deep (its deep
// branch listed first at each level) then keep handles at wider and wider gaps: the budget
// lasts for hundreds of thousands of levels, and a waiting subfolder is reopened by a path
// whose length grows only as the square root of its depth.
size_t kept_spacing(size_t kept, size_t budget) {
  size_t free_run = budget / 4;
  return kept < free_run ? 1 : 1 + 2 * (kept - free_run);
}

// The folders from `base` down to `place`, counted up to `most`.
size_t levels_below(const FolderPlace& place, const FolderPlace* base, size_t most) {
  size_t n = 0;
  for (const FolderPlace* p = &place; p != nullptr && p != base && n < most; p = p->parent()) ++n;
  return n;
}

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
    fork->walk->not_keeping(*fork);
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
// opened from, but at the walk's first fork.
void started(Fork& fork, size_t count = 1) noexcept {
  if (fork.unstarted.fetch_sub(count, std::memory_order_acq_rel) != count || fork.parent == nullptr) return;
  BaseRef gone;
  std::lock_guard lock(fork.mutex);
  gone = std::move(fork.from);
}

// The folders walked from a piece's first folder as long as each has exactly one subfolder.
struct Chain {
  std::vector<std::shared_ptr<DirNode>> below;  // below the first, each its parent's only subfolder
  std::vector<SubdirEntry> subdirs;             // of the last folder: none, or two or more
  platform::DirHandle handle;                   // the last folder's, open when it has subdirs
  bool first_leads_elsewhere = false;           // the first folder was a link: it is no folder
};

// How a piece's first folder is opened: from `from`, or, where the thread holds it still, right
// below its parent's own handle `parent`, which the piece closes as soon as it has opened it.
struct PieceStart {
  BaseRef from;
  platform::DirHandle parent;
};

// Opens and lists `top`, a subfolder of `fork`, and follows single subfolders in a loop, each
// opened relative to its parent's handle, which closes right after: a chain thousands of
// folders deep costs neither stack nor more than two open handles. A thread that gave its
// parent's handle up while waiting for handles opens the folder from a kept one above: the
// nearest, or, as a last resort, the first fork's.
void walk_chain(Walk& w, Fork* fork, DirNode& top, PieceStart& start, Chain& c) {
  const ScanContext& ctx = w.ctx;
  DirNode* node = &top;
  platform::DirHandle& parent = start.parent;  // the handle the next folder opens relative to
  std::vector<Fork*> between;
  auto open = [&] {
    if (parent.is_open()) return ctx.open_dir(&parent, node->raw_name());
    return open_below(ctx, start.from.get(), node->place());
  };
  // Gives up the thread's own handles but a kept one to open from; true when it gave any up.
  auto retreat = [&](bool to_first) {
    if (fork == nullptr) return false;
    bool gave_up = false;
    if (to_first) {
      if (BaseRef first = first_base(*fork); first && first != start.from) {
        start.from = std::move(first);
        gave_up = true;
      }
    } else if (!start.from) {
      start.from = nearest_base(*fork, between);
    }
    if (!start.from || !parent.is_open()) return gave_up;
    parent.close();
    return true;
  };
  try {
    for (;;) {
      if (w.stopped()) break;
      auto opened = open_retrying(w, fork, open, retreat);
      if (!opened) {
        if (fork == nullptr && node == &top && ctx.root_failure != nullptr) *ctx.root_failure = opened.error();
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
      if (parent.is_open()) {
        parent.close();
        w.handle_closed();
      }
      list_folder(*node, c.handle, c.subdirs, ctx, w.links);
      if (c.subdirs.size() != 1) break;
      auto child = std::allocate_shared<DirNode>(TreeAllocator<DirNode>(), *node, c.subdirs[0].name);
      child->set_modified(c.subdirs[0].modified);
      node->children.reserve(1);
      c.below.push_back(child);
      node = child.get();
      parent = std::move(c.handle);
      c.subdirs.clear();
    }
  } catch (...) {
    w.fail();
    c.subdirs.clear();
  }
  if (parent.is_open()) {
    parent.close();
    w.handle_closed();
  }
}

// Whether the fork at the end of `c`, whose first folder `top` was opened from `from`, keeps its
// own handle for its subfolders rather than reaching them from `from`.
bool keeps_handle(const Walk& w, const Fork* parent, const DirNode& top, const BaseRef& from, const Chain& c) {
  if (parent == nullptr || from == nullptr) return true;  // the walk's first fork
  // A quarter of the budget stays for the handles that reopen waiting subfolders by short paths
  // (children_base).
  size_t budget = w.budget.load(std::memory_order_relaxed);
  size_t share = budget - budget / 4;
  size_t kept = g_kept_handles.load(std::memory_order_relaxed);
  if (kept >= share) return false;
  size_t spacing = kept_spacing(kept, share);
  if (c.below.size() + 1 >= spacing) return true;
  return levels_below(top.place(), from->place, spacing) + c.below.size() >= spacing;
}

// Makes the fork for the last folder of `c`, whose subfolders become its pieces, or returns
// null (the failure recorded) when memory runs out: the folder then stays without them. A
// handle the fork does not keep stays in `c` for its first subfolder.
Fork* make_fork(Walk& w, Fork* parent, DirNode& top, const BaseRef& from, Chain& c) {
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

    auto fork = std::make_unique<Fork>();
    fork->walk = &w;
    fork->owns = keeps_handle(w, parent, top, from, c);
    fork->from = fork->owns ? std::make_shared<const OpenBase>(w, std::move(c.handle), folder.place()) : from;
    fork->parent = parent;
    fork->top = &top;
    fork->children = std::move(children);
    fork->unstarted.store(fork->children.size(), std::memory_order_relaxed);
    fork->unfinished.store(fork->children.size(), std::memory_order_relaxed);
    fork->chain = std::move(c.below);
    if (fork->owns) w.keeping(*fork);
    return fork.release();
  } catch (...) {
    w.fail();
    return nullptr;
  }
}

// Walks `top`, a subfolder of `parent`, as far as one piece goes: its chain of single
// subfolders, then the fork at its end, which is returned; `start` then holds the fork's folder
// handle where the fork did not keep it. Without one (no or failed subfolders, a stop) the piece
// is done: its chain is added up and counted as done in `parent`. `top_slot` holds `top` among
// its fork's subfolders (null for the walk's root); a `top` that turns out to lead elsewhere is
// taken out of it, so that the fork adds it up as no folder.
Fork* walk_piece(Walk& w, Fork* parent, DirNode& top, PieceStart& start,
                 std::shared_ptr<DirNode>* top_slot = nullptr) {
  Chain c;
  walk_chain(w, parent, top, start, c);
  if (c.subdirs.size() >= 2) {
    if (Fork* fork = make_fork(w, parent, top, start.from, c)) {
      start.parent = std::move(c.handle);
      return fork;
    }
  }
  if (c.handle.is_open()) {
    c.handle.close();
    w.handle_closed();
  }
  add_up_chain(top, c.below);
  if (c.first_leads_elsewhere && top_slot != nullptr) top_slot->reset();
  finish(parent);
  return nullptr;
}

// Walks subfolders [begin, end) of `fork` and everything below them. All but the first are
// handed to the pool in halves, as a parallel loop splits its range; the first is walked here,
// and at the fork below it the same again: a loop, never a call per level. The thread walks
// them in a turn of its own (Walk::enter).
void walk_from(Walk& w, Fork* fork, size_t begin, size_t end) {
  Turn turn(w);
  PieceStart start;  // its handles close before the turn ends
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
    // The fork's own handle, when this thread holds it still, serves the first subfolder.
    if (!start.parent.is_open()) start.from = children_base(w, *fork);
    started(*fork);
    fork = walk_piece(w, fork, *fork->children[begin], start, &fork->children[begin]);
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

namespace {

// The reason a folder that failed with the HRESULT `code` is counted under.
template <class Counts>
auto& reason_count(Counts& counts, uint32_t code) {
  switch (code) {
    case platform::HR_ACCESS_DENIED:
      return counts.denied;
    case platform::HR_TOO_MANY_OPEN_FILES:
      return counts.no_handles;
    default:
      return counts.unreadable;
  }
}

}  // namespace

void SkippedFolders::add(uint32_t code, uint32_t count) { reason_count(*this, code) += count; }

void SkipTally::add(uint32_t code) { reason_count(*this, code).fetch_add(1, std::memory_order_relaxed); }

SkippedFolders SkipTally::load() const {
  return {denied.load(std::memory_order_relaxed), no_handles.load(std::memory_order_relaxed),
          unreadable.load(std::memory_order_relaxed)};
}

void ensure_scan_pool_configured() {
  parallel::use_worker_stacks();
  static const bool heap_steps = [] {
    platform::use_large_heap_steps();
    return true;
  }();
  (void)heap_steps;
}

DirNode scan_directory(const std::filesystem::path& path, const ScanContext& ctx) {
  return scan_directory(DirNode(path), ctx);
}

DirNode scan_directory(DirNode root, const ScanContext& ctx) {
  ensure_scan_pool_configured();
  Walk w(ctx);
  PieceStart start;
  if (Fork* fork = walk_piece(w, nullptr, root, start)) {
    start.parent.close();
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
