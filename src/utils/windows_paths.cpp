// Path rules of the Windows layer.
#include "utils/windows_paths.h"

#include <algorithm>
#include <vector>

#include "utils/text.h"
#include "utils/utf8.h"

namespace win {
namespace {

bool is_sep(char c) { return c == '/' || c == '\\'; }

bool is_drive(std::string_view s) {
  return s.size() >= 2 && s[1] == ':' &&
         ((s[0] >= 'A' && s[0] <= 'Z') || (s[0] >= 'a' && s[0] <= 'z'));
}

// Lead-ins and the root as components: constant text, whichever separator the path used.
constexpr std::string_view VERBATIM = "\\\\?\\";
constexpr std::string_view DEVICE = "\\\\.\\";
constexpr std::string_view SHARE = "\\\\";
constexpr std::string_view ROOT = "\\";

}  // namespace

std::string display_form(std::string_view utf8_path) {
  std::string text(utf8_path);
  if (text.size() > 3 && text.starts_with("\\\\?\\")) text.erase(0, 4);
  for (char& c : text) {
    if (c == '/') c = '\\';
  }
  return text;
}

std::string display_path(std::string_view utf8_path) { return bytes_as_text(display_form(utf8_path)); }

std::string normalize_root_path(std::string_view text) {
  std::string out(trim_unicode_space(text));
  if (is_drive(out) && out.size() == 2) out.push_back('\\');
  return out;
}

std::string normalize_typed_path(std::string_view utf8_path) {
  std::string out = display_form(utf8_path);
  if (!is_drive(out)) return out;
  if (out[0] >= 'a' && out[0] <= 'z') out[0] = static_cast<char>(out[0] - 'a' + 'A');
  if (out.size() == 2 || out[2] != '\\') out.insert(2, 1, '\\');
  return out;
}

std::vector<std::string_view> path_components(std::string_view p) {
  std::vector<std::string_view> out;
  bool verbatim = false;
  bool share = false;
  if (p.starts_with(VERBATIM)) {
    out.push_back(VERBATIM);
    p.remove_prefix(VERBATIM.size());
    verbatim = true;
  } else if (p.starts_with(DEVICE)) {
    out.push_back(DEVICE);
    p.remove_prefix(DEVICE.size());
  } else if (p.size() >= 2 && is_sep(p[0]) && is_sep(p[1])) {
    out.push_back(SHARE);
    p.remove_prefix(2);
    share = true;
  }
  auto separates = [verbatim](char c) { return verbatim ? c == '\\' : is_sep(c); };
  if (!share && is_drive(p)) {
    out.push_back(p.substr(0, 2));
    p.remove_prefix(2);
  }
  // A share's names follow its lead-in directly: "\\srv\share" is rooted by its nature.
  if (!share && !p.empty() && separates(p[0])) out.push_back(ROOT);
  while (!p.empty()) {
    while (!p.empty() && separates(p[0])) p.remove_prefix(1);
    size_t i = 0;
    while (i < p.size() && !separates(p[i])) ++i;
    if (i == 0) break;
    auto part = p.substr(0, i);
    p.remove_prefix(i);
    if (part != "." || out.empty()) out.push_back(part);
  }
  return out;
}

bool is_root_component(std::string_view c) {
  return c == VERBATIM || c == DEVICE || c == SHARE || c == ROOT || (c.size() == 2 && is_drive(c));
}

std::string file_url(std::string_view utf8_path) {
  std::string text = display_path(utf8_path);
  if (text.starts_with("UNC\\")) text.replace(0, 4, "\\\\");  // "\\?\UNC\srv\share"
  std::replace(text.begin(), text.end(), '\\', '/');
  if (text.starts_with("//")) return "file:" + percent_encode_path(text);
  std::string url = "file:///";
  if (is_drive(text)) {
    url.append(text, 0, 2);
    text.erase(0, 2);
  }
  return url + percent_encode_path(text);
}

bool paths_equal(std::string_view a, std::string_view b) { return path_components(a) == path_components(b); }

}  // namespace win
