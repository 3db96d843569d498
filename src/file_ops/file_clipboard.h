// The program's own copy-and-cut list of paths; it never touches the system clipboard.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

enum class ClipboardMode : uint8_t { Copy = 0, Cut = 1, Empty = 2 };

struct FileClipboard {
  std::vector<std::filesystem::path> paths;
  ClipboardMode mode = ClipboardMode::Empty;
  // The folder the user chose that holds `paths` (the root of the scan they were picked from),
  // from which the paste reaches them; empty when they were not picked from a scan.
  std::filesystem::path root;

  void set_copy(std::vector<std::filesystem::path> items, std::filesystem::path items_root = {}) {
    paths = std::move(items);
    mode = ClipboardMode::Copy;
    root = std::move(items_root);
  }
  void set_cut(std::vector<std::filesystem::path> items, std::filesystem::path items_root = {}) {
    paths = std::move(items);
    mode = ClipboardMode::Cut;
    root = std::move(items_root);
  }
  void clear() {
    paths.clear();
    mode = ClipboardMode::Empty;
    root.clear();
  }
  // True when `path` is in a Cut list: such rows are drawn dimmed.
  bool is_cut(const std::filesystem::path& path) const;

  bool operator==(const FileClipboard&) const = default;
};
