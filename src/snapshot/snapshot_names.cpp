// Escaping names that are not UTF-8, and path separators inside names.
#include "snapshot/snapshot_names.h"

#include <cstdint>

#include "utils/utf8.h"

namespace {

// The escapes use upper-case digits only, matching what `snapshot_name_bytes` turns back into a
// byte.
constexpr char HEX[] = "0123456789ABCDEF";

// Writes NUL and two hex digits; for example, 0xE9 becomes NUL 'E' '9', and '\' (0x5C) becomes NUL
// '5' 'C'.
void append_escape(std::string& out, uint8_t byte) {
  out.push_back('\0');
  out.push_back(HEX[byte >> 4]);
  out.push_back(HEX[byte & 0xF]);
}

bool has_nul(std::string_view text) { return text.find('\0') != std::string_view::npos; }

}  // namespace

// NUL is valid UTF-8, yet a name holding one would later read as the start of an escape, so such a
// name is not plain.
bool is_plain_snapshot_name(std::string_view bytes) { return !has_nul(bytes) && is_valid_utf8(bytes); }

std::string snapshot_name(std::string_view bytes) {
  if (is_plain_snapshot_name(bytes)) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size() + 8);
  size_t i = 0;
  while (i < bytes.size()) {
    // A UTF-8 character that starts here is kept whole; a byte that starts none is escaped.
    size_t run = 0;
    // Tries prefixes of 1 to 4 bytes, shortest first, and keeps the first valid one. A lone
    // continuation byte or a cut-off sequence has no valid prefix; for example, "caf\xE9" keeps
    // 'c', 'a' and 'f', then finds nothing at \xE9 and escapes it.
    for (size_t len = 1; len <= 4 && i + len <= bytes.size(); ++len) {
      if (is_valid_utf8(bytes.substr(i, len))) {
        run = len;
        break;
      }
    }
    // A NUL passes as a one-byte UTF-8 character, so it is tested separately and escaped.
    if (run == 0 || bytes[i] == '\0') {
      append_escape(out, static_cast<uint8_t>(bytes[i]));
      ++i;
    } else {
      out.append(bytes.substr(i, run));
      i += run;
    }
  }
  return out;
}

// Only '\' is escaped; NULs in a stored name already begin escapes and are copied as they are.
std::string snapshot_path_component(std::string_view stored_name) {
  std::string out;
  out.reserve(stored_name.size() + 2);
  for (char c : stored_name) {
    if (c == '\\') {
      append_escape(out, static_cast<uint8_t>(c));
    } else {
      out.push_back(c);
    }
  }
  return out;
}

std::string snapshot_name_bytes(std::string_view stored) {
  if (!has_nul(stored)) return std::string(stored);
  std::string out;
  out.reserve(stored.size());
  for (size_t i = 0; i < stored.size(); ++i) {
    // The test `i + 2 < size` makes sure both digits exist. A NUL not followed by two upper-case
    // hex digits is kept as an ordinary byte.
    int high = stored[i] == '\0' && i + 2 < stored.size() ? upper_hex_digit(stored[i + 1]) : -1;
    int low = high >= 0 ? upper_hex_digit(stored[i + 2]) : -1;
    if (low >= 0) {
      // For example, 'E' and '9' give 14 * 16 + 9 = 233, the byte 0xE9.
      out.push_back(static_cast<char>(high * 16 + low));
      i += 2;
    } else {
      out.push_back(stored[i]);
    }
  }
  return out;
}
