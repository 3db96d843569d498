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

// Each walking thread's progress state lives as long as the thread, across scans.
thread_local ProgressThrottle t_throttle;

// A thread's scratch list for the folder being listed; the node gets an exact-size copy so
// that a million files cost no spare capacity.
thread_local FileList t_scratch_files;

void count_failure(const ScanContext& ctx, uint32_t hr) {
  if (hr == platform::HR_FILE_NOT_FOUND) return;
  ctx.skipped->fetch_add(1, std::memory_order_relaxed);
  uint32_t expected = 0;
  ctx.first_error->compare_exchange_strong(expected, hr, std::memory_order_relaxed);
}

void progress_step(const std::filesystem::path& path, const ScanContext& ctx) {
  if (t_throttle.on_folder(ctx.now)) {
    ctx.events.send(ScanEvent{ScanEvent::Progress{display_path(path)}});
  }
}

}  // namespace

void ensure_scan_pool_configured() {
  static tbb::global_control stack_size(tbb::global_control::thread_stack_size,
                                        WORKER_STACK_BYTES);
}

DirNode scan_directory(const std::filesystem::path& path, const ScanContext& ctx) {
  DirNode node(path);
  if (ctx.cancel->load(std::memory_order_relaxed)) return node;

  std::vector<SubdirEntry> subdirs;
  FileList& files = t_scratch_files;
  files.clear();
  files.reserve(32, 512);
  uint64_t own_size = 0;
  uint32_t hr = ctx.list_dir(path, [&](const platform::DirEntry& e) {
    switch (e.kind) {
      case platform::EntryKind::File:
        files.add(e.name, e.size, e.modified);
        own_size += e.size;
        break;
      case platform::EntryKind::Folder:
        if (subdirs.empty()) subdirs.reserve(8);
        subdirs.push_back({path / std::filesystem::path(std::string(e.name)), e.modified});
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

  progress_step(path, ctx);

  if (subdirs.size() < PARALLEL_MIN_SUBDIRS) {
    node.children.reserve(subdirs.size());
    for (const auto& entry : subdirs) node.add_child(scan_subdirectory(entry, ctx));
  } else {
    auto children = scan_subdirectories_parallel(subdirs, ctx);
    node.children.reserve(children.size());
    for (auto& child : children) node.add_child(std::move(child));
  }
  return node;
}

DirNodePtr scan_subdirectory(const SubdirEntry& entry, const ScanContext& ctx) {
  auto node = std::make_shared<DirNode>(scan_directory(entry.path, ctx));
  node->modified = entry.modified;
  return node;
}

std::vector<DirNodePtr> scan_subdirectories_parallel(const std::vector<SubdirEntry>& entries,
                                                     const ScanContext& ctx) {
  ensure_scan_pool_configured();
  std::vector<DirNodePtr> out(entries.size());
  tbb::parallel_for(tbb::blocked_range<size_t>(0, entries.size(), 1),
                    [&](const tbb::blocked_range<size_t>& range) {
                      for (size_t i = range.begin(); i != range.end(); ++i) {
                        out[i] = scan_subdirectory(entries[i], ctx);
                      }
                    });
  return out;
}
