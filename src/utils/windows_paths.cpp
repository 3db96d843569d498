// Path rules of the Windows layer.
#include "utils/windows_paths.h"

#include <algorithm>
#include <vector>

#include "utils/text.h"
#include "utils/utf8.h"

namespace win {
namespace {

// Both separators count, except where path_components limits them after the verbatim lead-in.
bool is_sep(char c) { return c == '/' || c == '\\'; }

// Only an ASCII letter followed by a colon is a drive, and the text may go on after it.
bool is_drive(std::string_view s) {
  return s.size() >= 2 && s[1] == ':' &&
         ((s[0] >= 'A' && s[0] <= 'Z') || (s[0] >= 'a' && s[0] <= 'z'));
}

// Lead-ins and the root as components: constant text, whichever separator the path used.
constexpr std::string_view VERBATIM = "\\\\?\\";
constexpr std::string_view DEVICE = "\\\\.\\";
constexpr std::string_view SHARE = "\\\\";
// Returning these constants rather than views of the path is what makes "C:/" and "C:\" give equal
// components.
constexpr std::string_view ROOT = "\\";

}  // namespace

std::string display_form(std::string_view utf8_path) {
  std::string text(utf8_path);
  // The size test leaves "\\?\" on its own unchanged. "\\?\C:\a" becomes "C:\a", and
  // "\\?\UNC\srv\s" becomes "UNC\srv\s", which file_url turns back into a share.
  if (text.size() > 3 && text.starts_with("\\\\?\\")) text.erase(0, 4);
  for (char& c : text) {
    if (c == '/') c = '\\';
  }
  return text;
}

// Separators are fixed before invalid bytes are made visible, so a visible form never contains a
// "/".
std::string display_path(std::string_view utf8_path) { return bytes_as_text(display_form(utf8_path)); }

std::string normalize_root_path(std::string_view text) {
  std::string out(trim_unicode_space(text));
  // "d:" gains its backslash, while "d:x" and "d:\" are kept as they are.
  if (is_drive(out) && out.size() == 2) out.push_back('\\');
  return out;
}

std::string normalize_typed_path(std::string_view utf8_path) {
  std::string out = display_form(utf8_path);
  // A path with no drive (a share, relative text) stays in display form with nothing else changed.
  if (!is_drive(out)) return out;
  if (out[0] >= 'a' && out[0] <= 'z') out[0] = static_cast<char>(out[0] - 'a' + 'A');
  // "c:" gives "C:\" and "C:foo" gives "C:\foo"; "C:\foo" already has its backslash.
  if (out.size() == 2 || out[2] != '\\') out.insert(2, 1, '\\');
  return out;
}

std::vector<std::string_view> path_components(std::string_view p) {
  std::vector<std::string_view> out;
  bool verbatim = false;
  bool share = false;
  // Both the verbatim and the device lead-in would also pass the share test, so that test comes
  // last.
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
  // After "\\?\" only "\" separates, so a "/" there stays inside a name.
  auto separates = [verbatim](char c) { return verbatim ? c == '\\' : is_sep(c); };
  // No drive is read after a share's lead-in: in "\\C:\x", "C:" is the server's name.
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
    // The name can only be empty here when trailing separators are all that is left, and they end
    // the walk.
    if (i == 0) break;
    auto part = p.substr(0, i);
    p.remove_prefix(i);
    // "." is kept only as the first component, so "./a" gives {".", "a"} while "C:/a/./b/" gives
    // {"C:", "\", "a", "b"}.
    if (part != "." || out.empty()) out.push_back(part);
  }
  return out;
}

// Only a drive component of exactly two bytes qualifies; a name such as "C:x" does not.
bool is_root_component(std::string_view c) {
  return c == VERBATIM || c == DEVICE || c == SHARE || c == ROOT || (c.size() == 2 && is_drive(c));
}

std::string file_url(std::string_view utf8_path) {
  std::string text = display_path(utf8_path);
  // display_path has already removed "\\?\", leaving "UNC\srv\share", which becomes "\\srv\share".
  if (text.starts_with("UNC\\")) text.replace(0, 4, "\\\\");  // "\\?\UNC\srv\share"
  std::replace(text.begin(), text.end(), '\\', '/');
  // After the backslash swap a share begins with "//", so "file:" plus the encoded path puts the
  // server in the host position.
  if (text.starts_with("//")) return "file:" + percent_encode_path(text);
  std::string url = "file:///";
  if (is_drive(text)) {
    url.append(text, 0, 2);
    text.erase(0, 2);
  }
  return url + percent_encode_path(text);
}

// Names compare byte for byte, so case matters and "\\?\C:\a" differs from "C:\a".
bool paths_equal(std::string_view a, std::string_view b) { return path_components(a) == path_components(b); }

namespace {

bool is_wide_sep(wchar_t c) { return c == L'/' || c == L'\\'; }

bool is_wide_drive(std::wstring_view s) {
  return s.size() >= 2 && s[1] == L':' &&
         ((s[0] >= L'A' && s[0] <= L'Z') || (s[0] >= L'a' && s[0] <= L'z'));
}

// Appends the names of `rest` to `out`, which ends in the root's "\": separators of either
// kind, "." dropped, ".." taking back the name before it but never the root.
void append_names(std::wstring& out, std::wstring_view rest) {
  // Everything already in `out` is the root, and ".." never cuts into it.
  const size_t root = out.size();
  size_t start = 0;
  // `<=` lets the name after the last separator be read; an empty `rest` is read as one empty
  // name.
  while (start <= rest.size()) {
    size_t end = start;
    while (end < rest.size() && !is_wide_sep(rest[end])) ++end;
    std::wstring_view name = rest.substr(start, end - start);
    // When `end` is the size of `rest`, `start` passes it and the loop ends.
    start = end + 1;
    // Empty names from repeated or trailing separators are skipped, like ".".
    if (name.empty() || name == L".") continue;
    if (name == L"..") {
      if (out.size() > root) {
        // `out` ends in "\" after each name, so searching from size − 2 finds the separator before
        // the last name: "\\?\C:\" followed by "a\b\" becomes "\\?\C:\a\".
        out.resize(out.find_last_of(L'\\', out.size() - 2) + 1);
      }
      continue;
    }
    // The separator appended after each name is what the ".." search above relies on.
    out.append(name).push_back(L'\\');
  }
  // No trailing separator but the root's own.
  if (out.size() > root) out.pop_back();
}

}  // namespace

std::wstring extended_length_form(std::wstring_view path) {
  // A short path comes back untouched, even with "/" or "..", because the system normalizes the
  // plain form itself.
  if (path.size() < EXTENDED_LENGTH_FROM) return std::wstring(path);
  if (path.size() >= 4 && is_wide_sep(path[0]) && is_wide_sep(path[1]) &&
      (path[2] == L'?' || path[2] == L'.') && is_wide_sep(path[3])) {
    return std::wstring(path);  // already verbatim, or a device
  }
  // Only a drive followed by a separator is absolute; "C:a" falls through unchanged.
  if (is_wide_drive(path) && path.size() > 2 && is_wide_sep(path[2])) {
    std::wstring out = L"\\\\?\\";
    out.append(path.substr(0, 2)).push_back(L'\\');
    append_names(out, path.substr(3));
    return out;
  }
  // Two separators followed by something that is not a separator mark a share; "\\\x" falls
  // through unchanged.
  if (path.size() > 2 && is_wide_sep(path[0]) && is_wide_sep(path[1]) && !is_wide_sep(path[2])) {
    // "\\server\share": both names belong to the root, which ".." never leaves.
    size_t server_end = 2;
    while (server_end < path.size() && !is_wide_sep(path[server_end])) ++server_end;
    size_t share_start = server_end;
    while (share_start < path.size() && is_wide_sep(path[share_start])) ++share_start;
    size_t share_end = share_start;
    while (share_end < path.size() && !is_wide_sep(path[share_end])) ++share_end;
    // "\\srv" or "\\srv\", which name no share, cannot take the UNC form and come back as they
    // were.
    if (share_end == share_start) return std::wstring(path);  // no share named
    // Server and share are copied with one backslash each, however many separated them, and
    // append_names treats both as root.
    std::wstring out = L"\\\\?\\UNC\\";
    out.append(path.substr(2, server_end - 2)).push_back(L'\\');
    out.append(path.substr(share_start, share_end - share_start)).push_back(L'\\');
    append_names(out, path.substr(share_end));
    return out;
  }
  return std::wstring(path);
}

std::optional<std::string> shell_length_refusal(size_t utf16_units) {
  // The limit counts the terminating null, so 259 units pass and 260 are refused.
  if (utf16_units < SHELL_PATH_LIMIT) return std::nullopt;
  return "its path is " + std::to_string(utf16_units) + " characters long, and the Windows shell opens only paths of fewer than " +
         std::to_string(SHELL_PATH_LIMIT) + " characters";
}

}  // namespace win
