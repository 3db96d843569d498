// The notification of a finished scheduled scan: its texts and the short-lived thread body
// that shows it.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/notify.h"

inline constexpr std::string_view TOAST_TITLE = "Zorvilane 扫描完成";
// The second placeholder of the body, the same in every UI language.
inline constexpr std::string_view TOAST_DONE_TEXT = "扫描完成";

// The body line: the path, " — " and TOAST_DONE_TEXT.
std::string scan_toast_body(std::string_view path);

// Thread body: shows the toast for `path` through `notifier`; failures are dropped.
void show_scan_toast(std::string path, std::shared_ptr<platform::Notifier> notifier);
