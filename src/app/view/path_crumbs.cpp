// Crumbs and drive highlight.
#include "app/view/path_crumbs.h"

namespace {

// The non-empty pieces of `text` between separators.
std::vector<std::string_view> split_pieces(std::string_view text, char separator) {
  std::vector<std::string_view> out;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(separator, start);
    if (end == std::string_view::npos) end = text.size();
    if (end > start) out.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

// Whether `root` is `current` or a whole-component prefix of it; a drive's root on Windows.
bool holds_path(std::string_view root, std::string_view current) {
#ifdef _WIN32
  return win::drive_highlighted(root, current);
#else
  while (root.size() > 1 && root.back() == '/') root.remove_suffix(1);
  if (root.empty() || !current.starts_with(root)) return false;
  if (current.size() == root.size() || root.back() == '/') return true;
  return current[root.size()] == '/';
#endif
}

}  // namespace

std::vector<Crumb> path_crumbs(std::string_view text) {
#ifdef _WIN32
  return win::path_crumbs(text);
#else
  std::vector<Crumb> out;
  std::string path;
  if (text.starts_with('/')) {
    out.push_back({"/", "/"});
    path = "/";
  }
  for (std::string_view piece : split_pieces(text, '/')) {
    if (!path.empty() && path.back() != '/') path += '/';
    path += piece;
    out.push_back({std::string(piece), path});
  }
  return out;
#endif
}

std::optional<size_t> highlighted_drive(const std::vector<DriveInfo>& drives, std::string_view current) {
  std::optional<size_t> best;
  for (size_t i = 0; i < drives.size(); ++i) {
    if (!holds_path(drives[i].root, current)) continue;
    if (!best || drives[i].root.size() > drives[*best].root.size()) best = i;
  }
  return best;
}

namespace win {

std::vector<Crumb> path_crumbs(std::string_view text) {
  std::vector<Crumb> out;
  std::string prefix = text.starts_with("\\\\") ? "\\\\" : "";
  std::string path;
  for (std::string_view piece : split_pieces(text, '\\')) {
    if (out.empty()) {
      path = prefix + std::string(piece);
      out.push_back({std::string(piece), path + "\\"});
    } else {
      path += '\\';
      path += piece;
      out.push_back({std::string(piece), path});
    }
  }
  return out;
}

bool drive_highlighted(std::string_view root, std::string_view current) { return current.starts_with(root); }

}  // namespace win
