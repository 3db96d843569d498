// The Tick cycle: drain every worker's channel in a fixed order, re-sort stale rows, expire
// status texts and let the tick stop when nothing is left to wait for.
#include "app/app_state.h"
#include "app/busy_flag.h"
#include "app/handlers.h"

Task AppState::on_tick() {
  poll_scan();
  poll_category_stats();
  poll_stats_details();
  poll_file_op();
  poll_opens();
  poll_server_config();
  poll_export();
  poll_history();
  poll_scheduled_scans();
  poll_analysis();
  poll_advisor();
  poll_settings_writes();
  poll_schedule_snapshots();

  poll_sorted_rows();
  if (!rows_sorted && !sort_rx) sort_shown_rows();
  if (status_time) {
    auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(clock.now() - *status_time);
    if (elapsed.count() > STATUS_MESSAGE_SECS - 1) {
      info_text.reset();
      // A pinned error waits for the user's next action instead.
      if (!error_pinned) error_text.reset();
      notice_text.reset();
      status_time.reset();
    }
  }
  if (!has_pending_work()) BUSY_FLAG.store(false, std::memory_order_relaxed);
  // The cycle ends with the path-input focus check.
  Message::CheckPathInputFocus check;
  return handle(*this, check);
}
