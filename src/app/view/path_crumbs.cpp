// Crumbs and drive highlight.
#include "app/view/path_crumbs.h"

#include <algorithm>
#include <cstdint>

namespace {

// Calls `fn` with each non-empty piece of `text` between separators, in order. Read in place:
// a list of the pieces of a path 100,000 folders deep would cost megabytes for the last few.
template <class Fn>
void for_each_piece(std::string_view text, char separator, Fn fn) {
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(separator, start);
    if (end == std::string_view::npos) end = text.size();
    if (end > start) fn(text.substr(start, end - start));
    start = end + 1;
  }
}

size_t count_pieces(std::string_view text, char separator) {
  size_t n = 0;
  for_each_piece(text, separator, [&](std::string_view) { ++n; });
  return n;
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

// Every crumb of `tail`, each with its own folder's text.
std::vector<Crumb> whole_crumbs(const CrumbTail& tail) {
  std::vector<Crumb> out;
  out.reserve(tail.crumbs.size());
  for (size_t i = 0; i < tail.crumbs.size(); ++i) out.push_back(tail.crumb(i));
  return out;
}

}  // namespace

std::vector<Crumb> path_crumbs(std::string_view text) { return whole_crumbs(last_path_crumbs(text, SIZE_MAX)); }

CrumbTail last_path_crumbs(std::string_view text, size_t count) {
#ifdef _WIN32
  return win::last_path_crumbs(text, count);
#else
  bool rooted = text.starts_with('/');
  size_t total = count_pieces(text, '/') + (rooted ? 1 : 0);
  CrumbTail out;
  out.left_out = total - std::min(count, total);
  std::string& path = out.path;
  path.reserve(text.size());
  size_t i = 0;  // the crumb's number
  if (rooted) {
    path = "/";
    if (out.left_out == 0) out.crumbs.push_back({"/", 1});
    ++i;
  }
  for_each_piece(text, '/', [&](std::string_view piece) {
    if (!path.empty() && path.back() != '/') path += '/';
    path += piece;
    if (i++ >= out.left_out) out.crumbs.push_back({std::string(piece), path.size()});
  });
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

std::vector<Crumb> path_crumbs(std::string_view text) { return whole_crumbs(last_path_crumbs(text, SIZE_MAX)); }

CrumbTail last_path_crumbs(std::string_view text, size_t count) {
  size_t total = count_pieces(text, '\\');
  CrumbTail out;
  out.left_out = total - std::min(count, total);
  // The first crumb's folder ends in its backslash (a drive's root, or a share's server), which
  // the next name then follows directly: every crumb's folder is the start of the last one's.
  std::string& path = out.path;
  path.reserve(text.size() + 1);
  size_t i = 0;  // the crumb's number
  for_each_piece(text, '\\', [&](std::string_view piece) {
    if (i == 0) {
      path = text.starts_with("\\\\") ? "\\\\" : "";
      path += piece;
      path += '\\';
    } else {
      if (path.back() != '\\') path += '\\';
      path += piece;
    }
    if (i++ >= out.left_out) out.crumbs.push_back({std::string(piece), path.size()});
  });
  return out;
}

bool drive_highlighted(std::string_view root, std::string_view current) { return current.starts_with(root); }

}  // namespace win
