// The parallel directory walk.
#include "scan/scan_directory.h"

#include <tbb/blocked_range.h>
#include <tbb/global_control.h>
#include <tbb/parallel_for.h>

#include "utils/paths.h"
#include "utils/thread.h"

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

// A thread's scratch list for the folder being listed; the node gets an exact-size copy so
// that a million files cost no spare capacity.
thread_local FileList t_scratch_files;

// How to open a folder: `relative` below `base`, the nearest ancestor whose handle is open
// (null for the walk's root, whose `relative` is its whole path).
struct FolderAt {
  const platform::DirHandle* base = nullptr;
  std::string relative;
  size_t components = 0;
};

void count_failure(const ScanContext& ctx, uint32_t hr) {
  if (hr == platform::HR_FILE_NOT_FOUND) return;
  ctx.skipped->fetch_add(1, std::memory_order_relaxed);
  uint32_t expected = 0;
  ctx.first_error->compare_exchange_strong(expected, hr, std::memory_order_relaxed);
}

void progress_step(const DirNode& node, const ScanContext& ctx) {
  if (t_throttle.on_folder(ctx.now)) {
    ctx.events.send(ScanEvent{ScanEvent::Progress{display_path(node.path())}});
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

DirNode walk_folder(DirNode node, const FolderAt& at, const ScanContext& ctx);

DirNodePtr walk_subfolder(const DirNode& parent, const FolderAt& parent_at,
                          const platform::DirHandle* parent_handle, const SubdirEntry& entry,
                          const ScanContext& ctx) {
  FolderAt at;
  if (parent_handle != nullptr) {
    at = {parent_handle, entry.name, 1};
  } else {
    at = {parent_at.base, parent_at.relative + "/" + entry.name, parent_at.components + 1};
  }
  auto node = std::make_shared<DirNode>(walk_folder(DirNode(parent, entry.name), at, ctx));
  node->modified = entry.modified;
  return node;
}

DirNode walk_folder(DirNode node, const FolderAt& at, const ScanContext& ctx) {
  if (ctx.cancel->load(std::memory_order_relaxed)) return node;

  auto opened = ctx.open_dir(at.base, at.relative);
  if (!opened) {
    count_failure(ctx, opened.error());
    return node;
  }
  platform::DirHandle handle = std::move(*opened);

  std::vector<SubdirEntry> subdirs;
  FileList& files = t_scratch_files;
  files.clear();
  files.reserve(32, 512);
  uint64_t own_size = 0;
  uint32_t hr = platform::list_directory(handle, [&](const platform::DirEntry& e) {
    switch (e.kind) {
      case platform::EntryKind::File:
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
    return node;
  }
  node.files = files;
  node.total_size = own_size;
  node.file_count = node.files.size();
  files.clear();

  progress_step(node, ctx);
  if (subdirs.empty()) return node;

  // Subfolders open relative to this folder while its handle is kept; otherwise the handle is
  // closed now and they open relative to the nearest kept ancestor.
  bool keep = keep_handle(at, ctx);
  if (keep) {
    g_kept_handles.fetch_add(1, std::memory_order_relaxed);
  } else {
    handle.close();
  }
  const platform::DirHandle* own = keep ? &handle : nullptr;

  if (subdirs.size() < PARALLEL_MIN_SUBDIRS) {
    node.children.reserve(subdirs.size());
    for (const auto& entry : subdirs) {
      node.add_child(walk_subfolder(node, at, own, entry, ctx));
    }
  } else {
    ensure_scan_pool_configured();
    std::vector<DirNodePtr> children(subdirs.size());
    tbb::parallel_for(tbb::blocked_range<size_t>(0, subdirs.size(), 1),
                      [&](const tbb::blocked_range<size_t>& range) {
                        for (size_t i = range.begin(); i != range.end(); ++i) {
                          children[i] = walk_subfolder(node, at, own, subdirs[i], ctx);
                        }
                      });
    node.children.reserve(children.size());
    for (auto& child : children) node.add_child(std::move(child));
  }
  if (keep) g_kept_handles.fetch_sub(1, std::memory_order_relaxed);
  return node;
}

}  // namespace

void ensure_scan_pool_configured() {
  static tbb::global_control stack_size(tbb::global_control::thread_stack_size,
                                        WORKER_STACK_BYTES);
}

DirNode scan_directory(const std::filesystem::path& path, const ScanContext& ctx) {
  return walk_folder(DirNode(path), FolderAt{nullptr, path.native(), 0}, ctx);
}
