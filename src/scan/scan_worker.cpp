// The scan thread.
#include "scan/scan_worker.h"

#include "scan/scan_directory.h"
#include "utils/paths.h"
#include "utils/thread.h"

void scan_worker(std::filesystem::path path, Sender<ScanEvent> events, ScanHandle cancel,
                 ScanContext::OpenDirFn open_dir) {
  events.send(ScanEvent{ScanEvent::Progress{display_path(path)}});
  std::atomic<uint32_t> skipped{0};
  std::atomic<uint32_t> first_error{0};
  SkipTally reasons;
  ScanContext ctx;
  ctx.events = events;
  ctx.skipped = &skipped;
  ctx.first_error = &first_error;
  ctx.reasons = &reasons;
  ctx.cancel = cancel.get();
  ctx.open_dir = open_dir;
  DirNode tree = scan_directory(path, ctx);
  ctx.events = Sender<ScanEvent>();

  if (cancel->load()) {
    events.send(ScanEvent{ScanEvent::Cancelled{}});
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

std::optional<ScanHandle> try_start_scan(std::filesystem::path path, Sender<ScanEvent> events) {
  auto cancel = std::make_shared<std::atomic<bool>>(false);
  ensure_scan_pool_configured();
  bool started = spawn_detached([path = std::move(path), events = std::move(events), cancel]() mutable {
    scan_worker(std::move(path), std::move(events), std::move(cancel));
  });
  if (!started) return std::nullopt;
  return cancel;
}

ScanHandle start_scan(std::filesystem::path path, Sender<ScanEvent> events) {
  auto handle = try_start_scan(std::move(path), std::move(events));
  return handle ? *handle : std::make_shared<std::atomic<bool>>(false);
}
