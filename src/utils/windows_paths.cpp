// Path rules of the Windows layer.
#include "utils/windows_paths.h"

#include <vector>

#include "utils/utf8.h"

namespace win {
namespace {

bool is_sep(char c) { return c == '/' || c == '\\'; }

bool is_drive(std::string_view s) {
  return s.size() >= 2 && s[1] == ':' &&
         ((s[0] >= 'A' && s[0] <= 'Z') || (s[0] >= 'a' && s[0] <= 'z'));
}

struct Parsed {
  std::string prefix_kind;  // "", "disk", "verbatim-disk", "verbatim-unc", "verbatim", "device", "unc"
  std::string prefix;
  bool has_root = false;
  std::vector<std::string_view> parts;
};

// Takes text up to the next separator (or only "\" for verbatim forms).
std::string_view take_component(std::string_view& rest, bool backslash_only) {
  size_t i = 0;
  while (i < rest.size() && !(backslash_only ? rest[i] == '\\' : is_sep(rest[i]))) ++i;
  auto part = rest.substr(0, i);
  rest.remove_prefix(i);
  return part;
}

Parsed parse(std::string_view p) {
  Parsed out;
  std::string_view rest = p;
  bool verbatim = false;
  if (rest.starts_with("\\\\?\\")) {
    verbatim = true;
    rest.remove_prefix(4);
    if (rest.starts_with("UNC\\")) {
      rest.remove_prefix(4);
      auto server = take_component(rest, true);
      if (!rest.empty()) rest.remove_prefix(1);
      auto share = take_component(rest, true);
      out.prefix_kind = "verbatim-unc";
      out.prefix = std::string(server) + "\\" + std::string(share);
    } else if (is_drive(rest)) {
      out.prefix_kind = "verbatim-disk";
      out.prefix = std::string(rest.substr(0, 2));
      rest.remove_prefix(2);
    } else {
      out.prefix_kind = "verbatim";
      out.prefix = std::string(take_component(rest, true));
    }
  } else if (rest.starts_with("\\\\.\\")) {
    rest.remove_prefix(4);
    out.prefix_kind = "device";
    out.prefix = std::string(take_component(rest, false));
  } else if (rest.size() >= 2 && is_sep(rest[0]) && is_sep(rest[1])) {
    rest.remove_prefix(2);
    auto server = take_component(rest, false);
    if (!rest.empty()) rest.remove_prefix(1);
    auto share = take_component(rest, false);
    out.prefix_kind = "unc";
    out.prefix = std::string(server) + "\\" + std::string(share);
  } else if (is_drive(rest)) {
    out.prefix_kind = "disk";
    out.prefix = std::string(rest.substr(0, 2));
    rest.remove_prefix(2);
  }
  out.has_root = !rest.empty() && (verbatim ? rest[0] == '\\' : is_sep(rest[0]));
  bool first = true;
  while (!rest.empty()) {
    while (!rest.empty() && (verbatim ? rest[0] == '\\' : is_sep(rest[0]))) rest.remove_prefix(1);
    if (rest.empty()) break;
    auto part = take_component(rest, verbatim);
    bool skip = part == "." && !(first && out.prefix_kind.empty() && !out.has_root);
    if (!skip && !verbatim) out.parts.push_back(part);
    if (verbatim && part != ".") out.parts.push_back(part);
    first = false;
  }
  return out;
}

}  // namespace

std::string display_path(std::string_view utf8_path) {
  std::string text = lossy_utf8(utf8_path);
  if (text.size() > 3 && text.starts_with("\\\\?\\")) text.erase(0, 4);
  for (char& c : text) {
    if (c == '/') c = '\\';
  }
  return text;
}

std::string normalize_root_path(std::string_view text) {
  std::string out(trim_unicode_space(text));
  if (is_drive(out) && out.size() == 2) out.push_back('\\');
  return out;
}

bool paths_equal(std::string_view a, std::string_view b) {
  Parsed pa = parse(a), pb = parse(b);
  return pa.prefix_kind == pb.prefix_kind && pa.prefix == pb.prefix &&
         pa.has_root == pb.has_root && pa.parts == pb.parts;
}

}  // namespace win
