// The scan thread.
#include "scan/scan_worker.h"

#include <type_traits>

#include "scan/scan_directory.h"
#include "utils/paths.h"
#include "utils/thread.h"
#include "utils/utf8.h"

namespace {

// Whether a folder that could not be opened with `code` is not there as a folder any more.
bool is_gone(uint32_t code) {
  return code == platform::HR_PATH_NOT_FOUND || code == platform::HR_FILE_NOT_FOUND ||
         code == platform::HR_DIRECTORY || code == platform::HR_FOLDER_LINK;
}

// The walk of `root`, first reported as `shown`.
void run_scan(DirNode root, std::string shown, Sender<ScanEvent> events, ScanHandle cancel,
              ScanContext::OpenDirFn open_dir) {
  events.send(ScanEvent{ScanEvent::Progress{std::move(shown)}});
  std::atomic<uint32_t> skipped{0};
  std::atomic<uint32_t> first_error{0};
  SkipTally reasons;
  uint32_t root_failure = 0;
  ScanContext ctx;
  ctx.events = events;
  ctx.skipped = &skipped;
  ctx.first_error = &first_error;
  ctx.reasons = &reasons;
  ctx.cancel = cancel.get();
  ctx.open_dir = open_dir;
  ctx.root_failure = &root_failure;
  // A root by path was examined by the caller; a folder of a larger tree was found by a walk
  // that may be long past.
  const bool below = root.place().parent() != nullptr;
  DirNode tree = scan_directory(std::move(root), ctx);
  ctx.events = Sender<ScanEvent>();

  if (cancel->load()) {
    events.send(ScanEvent{ScanEvent::Cancelled{}});
  } else if (below && is_gone(root_failure)) {
    events.send(ScanEvent{ScanEvent::Gone{root_failure}});
  } else if (uint32_t n = skipped.load(); n != 0) {
    SkippedFolders by_reason = reasons.load();
    // A code stands for all the folders only where they share its reason: those who read the
    // code alone (a scheduled scan's status, its snapshot) then say only what is true of all.
    uint32_t code = by_reason.reasons() > 1 ? platform::HR_FAIL : first_error.load();
    events.send(ScanEvent{ScanEvent::DoneWithSkipped{std::move(tree), n, code, by_reason}});
  } else {
    events.send(ScanEvent{ScanEvent::Done{std::move(tree)}});
  }
}

}  // namespace

void scan_worker(std::filesystem::path path, Sender<ScanEvent> events, ScanHandle cancel,
                 ScanContext::OpenDirFn open_dir) {
  std::string shown = display_path(path);
  run_scan(DirNode(path), std::move(shown), std::move(events), std::move(cancel), open_dir);
}

void scan_node_worker(DirNode root, Sender<ScanEvent> events, ScanHandle cancel, ScanContext::OpenDirFn open_dir) {
#ifdef _WIN32
  std::string shown = display_path(root.path());
#else
  // The path's bytes as they are: a path object would split a deep folder's path into its
  // names first.
  std::string shown = bytes_as_text(place_text(root.place()));
#endif
  run_scan(std::move(root), std::move(shown), std::move(events), std::move(cancel), open_dir);
}

namespace {

// A detached thread running `scan_worker` on `root` (a path or a node), or nothing when the
// system refuses one.
template <class Root>
std::optional<ScanHandle> start_detached(Root root, Sender<ScanEvent> events) {
  auto cancel = std::make_shared<std::atomic<bool>>(false);
  ensure_scan_pool_configured();
  bool started = spawn_detached([root = std::move(root), events = std::move(events), cancel]() mutable {
    if constexpr (std::is_same_v<Root, DirNode>) scan_node_worker(std::move(root), std::move(events), std::move(cancel));
    else scan_worker(std::move(root), std::move(events), std::move(cancel));
  });
  if (!started) return std::nullopt;
  return cancel;
}

}  // namespace

std::optional<ScanHandle> try_start_scan(std::filesystem::path path, Sender<ScanEvent> events) {
  return start_detached(std::move(path), std::move(events));
}

std::optional<ScanHandle> try_start_scan(DirNode root, Sender<ScanEvent> events) {
  return start_detached(std::move(root), std::move(events));
}

ScanHandle start_scan(std::filesystem::path path, Sender<ScanEvent> events) {
  auto handle = try_start_scan(std::move(path), std::move(events));
  return handle ? *handle : std::make_shared<std::atomic<bool>>(false);
}
