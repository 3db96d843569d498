// The in-app file clipboard.
#include "file_ops/file_clipboard.h"

#include <algorithm>

#include "utils/paths.h"

// Checks the mode first, so a Copy or Empty clipboard answers false without scanning the list.
bool FileClipboard::is_cut(const std::filesystem::path& path) const {
  // Each listed path is compared through paths_equal, and the first match ends the scan.
  return mode == ClipboardMode::Cut &&
         std::any_of(paths.begin(), paths.end(),
                     [&](const auto& p) { return paths_equal(p, path); });
}
