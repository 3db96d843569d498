// The notification of a finished scheduled scan.
#include "schedule/scan_toast.h"

#include <fmt/format.h>

std::string scan_toast_body(std::string_view path) {
  return fmt::format("{} — {}", path, TOAST_DONE_TEXT);
}

std::string xml_escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string toast_xml(std::string_view title, std::string_view body) {
  return fmt::format(
      "<toast><visual><binding template=\"ToastGeneric\"><text>{}</text><text>{}</text>"
      "</binding></visual></toast>",
      xml_escape(title), xml_escape(body));
}

std::string scan_toast_xml(std::string_view path) {
  return toast_xml(TOAST_TITLE, scan_toast_body(path));
}

void show_scan_toast(std::string path, std::shared_ptr<platform::Notifier> notifier) {
  if (!notifier) return;
  notifier->notify(std::string(TOAST_TITLE), scan_toast_body(path));
}
