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
  // The folder the user chose when the items were picked (the root of the scan shown): the
  // paste reaches them from it when they all lie below it. Empty without a scan.
  std::filesystem::path root;

  void set_copy(ItemSelection picked, std::filesystem::path items_root = {}) {
    items = std::move(picked);
    mode = ClipboardMode::Copy;
    root = std::move(items_root);
  }
  void set_cut(ItemSelection picked, std::filesystem::path items_root = {}) {
    items = std::move(picked);
    mode = ClipboardMode::Cut;
    root = std::move(items_root);
  }
  void clear() {
    items.clear();
    mode = ClipboardMode::Empty;
    root.clear();
  }
  // True when `path` is in a Cut list: such rows are drawn dimmed.
  bool is_cut(const std::filesystem::path& path) const { return mode == ClipboardMode::Cut && items.contains(ItemPath(path)); }

  bool operator==(const FileClipboard&) const = default;
};
