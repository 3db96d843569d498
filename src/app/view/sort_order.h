// The display order of a folder's rows: subfolders and files, each sorted by one column.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "scan/dir_node.h"

enum class SortColumn : uint8_t { Name = 0, Size = 1, Modified = 2, Files = 3, Dirs = 4 };

using IndexList = std::shared_ptr<const std::vector<size_t>>;

// A folder's rows put in order on a worker, with the order they were put in.
struct SortedRows {
  SortColumn column = SortColumn::Size;
  bool ascending = false;
  IndexList dirs;
  IndexList files;
};

// Positions in `node.children` and in `node.files`, in display order. Stable: equal keys
// keep enumeration order ascending and come reversed descending. Names compare by their
// full Unicode lower-case form as UTF-8 bytes.
std::pair<std::vector<size_t>, std::vector<size_t>> build_sort_order(const DirNode& node,
                                                                     SortColumn column,
                                                                     bool ascending);
