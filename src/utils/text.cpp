// Small text helpers.
#include "utils/text.h"

std::string join(const std::vector<std::string>& parts, std::string_view separator) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += separator;
    out += parts[i];
  }
  return out;
}

std::string percent_encode_path(std::string_view bytes) {
  static constexpr char HEX[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) {
    bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                 c == '-' || c == '_' || c == '.' || c == '~' || c == '/';
    if (plain) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(HEX[c >> 4]);
      out.push_back(HEX[c & 15]);
    }
  }
  return out;
}

std::string isolate_name(std::string_view name) {
  std::string out;
  out.reserve(name.size() + BIDI_ISOLATE_START.size() + BIDI_ISOLATE_END.size());
  out += BIDI_ISOLATE_START;
  out += name;
  out += BIDI_ISOLATE_END;
  return out;
}

std::string isolate_path_names(std::string_view path) {
  std::string out;
  out.reserve(path.size() + 8);
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = path.size();
    if (end > start) out += isolate_name(path.substr(start, end - start));
    if (end == path.size()) break;
    out += path[end];
    start = end + 1;
  }
  return out;
}
