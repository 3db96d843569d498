// The notification of a finished scheduled scan.
#include "schedule/scan_toast.h"

#include <fmt/format.h>

// Joins the path and TOAST_DONE_TEXT with " — "; an empty path still yields both.
std::string scan_toast_body(std::string_view path) {
  return fmt::format("{} — {}", path, TOAST_DONE_TEXT);
}

void show_scan_toast(std::string path, std::shared_ptr<platform::Notifier> notifier) {
  // A null notifier shows nothing and returns quietly.
  if (!notifier) return;
  notifier->notify(std::string(TOAST_TITLE), scan_toast_body(path));
}
