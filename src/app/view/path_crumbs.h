// The path bar's crumbs and the sidebar's drive highlight, as pure text rules.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "utils/drives.h"

// One component of the shown folder and the folder a press on it opens.
struct Crumb {
  std::string label;
  std::string path;
  bool operator==(const Crumb&) const = default;
};

// Crumbs of a path on this platform: split at "/", empty pieces dropped, with "/" itself as
// the root crumb of an absolute path ("/home/bob" gives "/", "home" → "/home", "bob" →
// "/home/bob"). An empty text gives no crumbs. On Windows `win::path_crumbs`.
std::vector<Crumb> path_crumbs(std::string_view text);

// The last `count` crumbs of `path_crumbs(text)`, and how many come before them. Only these are
// made, and their folders share one text: each crumb's folder is the start of the last one's,
// so that the crumbs of a path 100,000 folders deep hold its text once, not once a crumb.
struct CrumbTail {
  struct Part {
    std::string label;
    size_t path_size = 0;  // the bytes of `path` that are this crumb's folder
    bool operator==(const Part&) const = default;
  };
  std::vector<Part> crumbs;
  std::string path;  // the last crumb's folder
  size_t left_out = 0;

  // The crumb `i` of these with its folder's text.
  Crumb crumb(size_t i) const { return {crumbs[i].label, path.substr(0, crumbs[i].path_size)}; }
  bool operator==(const CrumbTail&) const = default;
};
CrumbTail last_path_crumbs(std::string_view text, size_t count);

// The drive whose mount path is the longest whole-component prefix of `current`: "/home"
// holds "/home/x" but not "/homeless". Nothing when no drive holds it. On Windows a drive
// holds what begins with its root (`win::drive_highlighted`).
std::optional<size_t> highlighted_drive(const std::vector<DriveInfo>& drives, std::string_view current);

namespace win {

// Crumbs of a Windows path: split at "\" (a "/" is no separator), empty pieces dropped. The
// first crumb leads to its component and a backslash ("C:" → "C:\"), every later one to the
// components joined with backslashes. A share path keeps its leading "\\" on every crumb, so
// each crumb opens a path of the same share ("\\server\share\dir": "server" → "\\server\",
// "share" → "\\server\share", "dir" → "\\server\share\dir").
std::vector<Crumb> path_crumbs(std::string_view text);
CrumbTail last_path_crumbs(std::string_view text, size_t count);

// Whether a drive card is highlighted: the folder begins with the drive's root, byte for byte
// ("C:\" holds "C:\Users\x" but not "c:\users\x").
bool drive_highlighted(std::string_view root, std::string_view current);

}  // namespace win
