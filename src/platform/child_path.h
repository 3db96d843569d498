// Joins a listed name to the folder that lists it.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "utils/path_text.h"

namespace platform {

// The path of the entry `name` of the folder `dir`: `name` is always one name inside `dir`.
// On Windows std::filesystem's `/` takes a name with a drive's colon ("c:", as a Wine prefix's
// dosdevices lists) for a drive-relative path and puts it in place of `dir`; here it stays a
// child, whatever it holds. Every walk and every message that names a listed entry joins it
// so. Any thread.
inline std::filesystem::path child_path(const std::filesystem::path& dir, const std::filesystem::path& name) {
#ifdef _WIN32
  if (!name.has_root_name() && !name.has_root_directory()) return dir / name;
  std::filesystem::path out = dir.empty() ? std::filesystem::path(L".") : dir;
  const std::wstring& text = out.native();
  // "C:" alone is joined as `/` would join a plain name to it: "C:name".
  bool bare_drive = text.size() == 2 && text[1] == L':';
  if (!bare_drive && text.back() != L'\\' && text.back() != L'/') out += L"\\";
  out += name.native();
  return out;
#else
  return dir / name;
#endif
}

// The same for a name in UTF-8, as the layer's listings give it.
inline std::filesystem::path child_path(const std::filesystem::path& dir, std::string_view utf8_name) {
  return child_path(dir, path_from_utf8(utf8_name));
}
inline std::filesystem::path child_path(const std::filesystem::path& dir, const std::string& utf8_name) {
  return child_path(dir, std::string_view(utf8_name));
}

}  // namespace platform
