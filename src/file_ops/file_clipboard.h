// The program's own copy-and-cut list of items; it never touches the system clipboard.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "file_ops/item_selection.h"

enum class ClipboardMode : uint8_t { Copy = 0, Cut = 1, Empty = 2 };

struct FileClipboard {
  // As they were selected: the paths' texts are made by the paste's worker.
  ItemSelection items;
  ClipboardMode mode = ClipboardMode::Empty;
  // The folders the user chose to scan when the items were picked, the widest first: the paste
  // reaches them from the first that holds them all. Empty without a scan.
  std::vector<std::filesystem::path> roots;

  void set_copy(ItemSelection picked, std::vector<std::filesystem::path> item_roots = {}) {
    items = std::move(picked);
    mode = ClipboardMode::Copy;
    roots = std::move(item_roots);
  }
  void set_cut(ItemSelection picked, std::vector<std::filesystem::path> item_roots = {}) {
    items = std::move(picked);
    mode = ClipboardMode::Cut;
    roots = std::move(item_roots);
  }
  void clear() {
    items.clear();
    mode = ClipboardMode::Empty;
    roots.clear();
  }
  // True when `path` is in a Cut list: such rows are drawn dimmed.
  bool is_cut(const std::filesystem::path& path) const { return mode == ClipboardMode::Cut && items.contains(ItemPath(path)); }

  bool operator==(const FileClipboard&) const = default;
};
