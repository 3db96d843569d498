// One snapshot in the form a comparison reads it, and the visitor that builds it from a body.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "snapshot/row_path.h"
#include "snapshot/snapshot_binary.h"
#include "snapshot/snapshot_names.h"
#include "snapshot/snapshot_path_map.h"
#include "snapshot/text_store.h"
#include "utils/growing_array.h"

namespace compare_detail {

// A kept file as the comparison reads it; the name lives in the snapshot's text store or in
// the caller's records.
struct KeptFile {
  std::string_view name;
  uint64_t size = 0;
  std::optional<uint64_t> modified;
};

// One snapshot as a comparison reads it: every folder path of its rows and its tree with
// size and time, and the tree's shape with the kept files for the file rows. The tree is in
// pre-order: a folder's subtree runs from the next node to `end`, and its next sibling
// starts there.
struct ComparedSnapshot {
  // The folder's name is read from its record in `paths`, which holds it anyway.
  struct Node {
    uint32_t path = 0;  // the folder's record in `paths`
    uint32_t end = 0;
    uint32_t first_file = 0;
    uint32_t file_count = 0;
  };

  TextStore names;
  SnapshotPathMap paths;
  GrowingArray<Node> nodes;
  GrowingArray<KeptFile> files;

  std::span<const KeptFile> files_of(uint32_t node) const {
    return files.span().subspan(nodes[node].first_file, nodes[node].file_count);
  }
  std::string_view name(uint32_t node) const { return paths.folders()[nodes[node].path].name(); }
  // The path nodes of `paths`' folders, in their order; set before the file rows are made.
  const RowPath::Node* path_nodes = nullptr;
  RowPath row_path(uint32_t node) const { return RowPath(&path_nodes[nodes[node].path]); }
  // Once the file rows and the row picks are made only the paths' records and texts are read.
  void drop_tree() {
    nodes.release();
    files.release();
    paths.drop_index();
  }
};

// Fills a ComparedSnapshot from a body's records. A folder's path joins the names from the top
// with "\", each written by `snapshot_path_component` as the builder writes folder rows; below
// a non-empty `prefix` the tree's folders get prefix + "\" + their path, the prefix itself
// being no folder of the snapshot.
class ComparedSnapshotBuilder final : public SnapshotBodyVisitor {
 public:
  explicit ComparedSnapshotBuilder(ComparedSnapshot& into, std::string_view prefix = {}) : m_into(into) {
    if (!prefix.empty()) {
      m_root = m_into.paths.append(SnapshotPathMap::NO_PARENT, m_into.names.keep(prefix), 0, std::nullopt, false);
    }
  }

  void entry(std::string_view rel_path, uint64_t total_size, uint64_t) override {
    m_into.paths.append(SnapshotPathMap::NO_PARENT, m_into.names.keep(rel_path), total_size, std::nullopt);
  }
  void open_folder(std::string_view name, uint64_t size, std::optional<uint64_t> modified) override {
    // A Linux name may hold "\": it is written as an escape, so that the path's "\" part names
    // only and the folder "x\y" is no folder "y" in "x".
    std::string_view kept = name.find('\\') == std::string_view::npos
                                ? m_into.names.keep(name)
                                : m_into.names.keep(snapshot_path_component(name));
    uint32_t parent = m_open.empty() ? m_root : m_into.nodes[m_open.back()].path;
    ComparedSnapshot::Node node;
    node.path = m_into.paths.append(parent, kept, size, modified);
    m_open.push_back(static_cast<uint32_t>(m_into.nodes.size()));
    m_into.nodes.push_back(node);
  }
  void file(std::string_view name, uint64_t size, std::optional<uint64_t> modified) override {
    // A folder's own files come after its whole subtree, so they are contiguous.
    ComparedSnapshot::Node& node = m_into.nodes[m_open.back()];
    if (node.file_count == 0) node.first_file = static_cast<uint32_t>(m_into.files.size());
    m_into.files.push_back({m_into.names.keep(name), size, modified});
    ++node.file_count;
  }
  void close_folder() override {
    m_into.nodes[m_open.back()].end = static_cast<uint32_t>(m_into.nodes.size());
    m_open.pop_back();
  }

 private:
  ComparedSnapshot& m_into;
  uint32_t m_root = SnapshotPathMap::NO_PARENT;
  std::vector<uint32_t> m_open;  // the folders being read, outermost first
};

}  // namespace compare_detail
