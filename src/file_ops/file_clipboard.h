// The program's own copy-and-cut list of paths; it never touches the system clipboard.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

enum class ClipboardMode : uint8_t { Copy = 0, Cut = 1, Empty = 2 };

struct FileClipboard {
  std::vector<std::filesystem::path> paths;
  ClipboardMode mode = ClipboardMode::Empty;

  void set_copy(std::vector<std::filesystem::path> items) {
    paths = std::move(items);
    mode = ClipboardMode::Copy;
  }
  void set_cut(std::vector<std::filesystem::path> items) {
    paths = std::move(items);
    mode = ClipboardMode::Cut;
  }
  void clear() {
    paths.clear();
    mode = ClipboardMode::Empty;
  }
  // True when `path` is in a Cut list: such rows are drawn dimmed.
  bool is_cut(const std::filesystem::path& path) const;

  bool operator==(const FileClipboard&) const = default;
};
