// The Windows toast document.
#include "platform/toast_xml.h"

#include <fmt/format.h>

std::string xml_escape(std::string_view text) {
  std::string out;
  // Only a lower bound, since each byte is copied or grows into an entity: "a<b" (3 bytes) becomes
  // "a&lt;b" (6).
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
  // Both texts are escaped first, so a "<" in the title stays text.
  return fmt::format(
      "<toast><visual><binding template=\"ToastGeneric\"><text>{}</text><text>{}</text>"
      "</binding></visual></toast>",
      xml_escape(title), xml_escape(body));
}
