// Version texts.
#include "ai_analyzer/version.h"

#include <limits>

namespace {

// Gives 0 for an empty part, any non-digit or a value above the 32-bit maximum; one leading '+' is
// dropped, so "+7" gives 7 and "1a" gives 0.
uint32_t version_part(std::string_view s) {
  if (s.starts_with('+')) s.remove_prefix(1);
  if (s.empty()) return 0;
  uint64_t value = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return 0;
    value = value * 10 + static_cast<uint64_t>(c - '0');
    // Checked after each digit in 64 bits, so "4294967296" yields 0 rather than wrapping.
    if (value > std::numeric_limits<uint32_t>::max()) return 0;
  }
  return static_cast<uint32_t>(value);
}

}  // namespace

std::array<uint32_t, 3> parse_version(std::string_view text) {
  while (text.starts_with('v')) text.remove_prefix(1);
  std::array<uint32_t, 3> out{0, 0, 0};
  for (size_t i = 0; i < 3; ++i) {
    size_t dot = i < 2 ? text.find('.') : std::string_view::npos;
    out[i] = version_part(text.substr(0, dot));
    if (dot == std::string_view::npos) break;
    text.remove_prefix(dot + 1);
  }
  return out;
}

bool is_newer_version(std::string_view text) {
  // Arrays compare part by part, so 1.0.10 beats 1.0.8.
  return parse_version(text) > parse_version(APP_VERSION);
}
