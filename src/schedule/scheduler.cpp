// The scheduler thread.
#include "schedule/scheduler.h"

#include <chrono>

void scheduler_worker(ScheduleConfig config, Receiver<ScheduleCommand> commands,
                      Sender<ScheduledScanReport> reports) {
  // TODO(issue 10): run due entries and "Scan Now" requests with start_scan and report them.
  (void)reports;
  for (;;) {
    auto r = commands.recv_timeout(std::chrono::milliseconds(500));
    if (r.disconnected()) return;
    if (!r.has_value()) continue;
    if (std::holds_alternative<ScheduleCommand::Stop>(r.value->value)) return;
    if (auto* replace = std::get_if<ScheduleCommand::ReplaceEntries>(&r.value->value)) {
      config = std::move(replace->config);
    }
  }
}
