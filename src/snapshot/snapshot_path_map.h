// The folder paths of one snapshot, found by their text though no whole text is kept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "utils/growing_array.h"

// Folder paths of one snapshot with their combined size (the tree's where it has the path,
// else the folder rows') and their last-write time from the tree. A drive holds millions of
// folders, so a path is kept as its parent's record plus its own name, never as a copy of
// the whole text; the names stay in the snapshot, which must outlive the map. Iteration is in
// first-insertion order, aliases included.
class SnapshotPathMap {
 public:
  static constexpr uint32_t NO_PARENT = UINT32_MAX;

  // Two maps of a million folders each are held at once, so the record is packed: the name
  // as a pointer and a length, the time's presence beside the listed flag.
  struct Folder {
    uint64_t hash_state = 0;  // running hash of the path text
    const char* name_data = nullptr;
    uint32_t name_length = 0;
    uint32_t parent = NO_PARENT;
    uint32_t text_length = 0;
    bool listed = true;  // false for a path prefix that is no folder, and for aliases
    bool has_modified = false;
    bool alias = false;  // repeats an earlier folder's path (see `append`)
    // The name holds no "/", "\" or escape (snapshot_names.h), so it is the path's last
    // component as shown.
    bool plain_name = true;
    uint64_t size = 0;
    uint64_t modified_value = 0;

    // The last piece of the text (a whole row path for rows).
    std::string_view name() const { return {name_data, name_length}; }
    std::optional<uint64_t> modified() const {
      return has_modified ? std::optional<uint64_t>(modified_value) : std::nullopt;
    }
  };

  // Room for `folders` paths without regrowth.
  void reserve(size_t folders);
  // Records `parent`'s path + "" + `name` (just `name` without a parent or below an empty
  // path); a later insert of the same path text replaces its size and time. Returns its index.
  uint32_t insert(uint32_t parent, std::string_view name, uint64_t size,
                  std::optional<uint64_t> modified, bool listed = true);
  // Records a path like `insert`, but looks for an earlier folder of the same path only when
  // `finish` runs, which indexes all the records appended since at once, in a table made at
  // the size they need, each fetched some records ahead: a million inserts in a row would each
  // wait on memory. Returns the new record's index even when it repeats a path. It then
  // becomes an alias: the earlier folder takes its size and time as with `insert`, and the
  // alias is no row and no lookup finds it, but its text still reads as the path's, so that
  // folders can be recorded below it. Lookups see a record once `finish` ran.
  uint32_t append(uint32_t parent, std::string_view name, uint64_t size,
                  std::optional<uint64_t> modified, bool listed = true);
  // Indexes the records `append` left pending, in order, making aliases of repeated paths.
  void finish();
  const Folder* find(std::string_view path) const;
  // The same path text in this map as `folder` of `other`. `parent_here`, when not NO_PARENT,
  // is this map's folder of the same text as `folder`'s parent: a folder below it with the
  // same name is then known to match without reading the whole text, which in a deep tree
  // would take time in proportion to the depth for every folder.
  const Folder* find(const SnapshotPathMap& other, const Folder& folder, uint32_t parent_here = NO_PARENT) const;
  // Starts fetching the part of the index where `folder` of any map would be found.
  void prefetch(const Folder& folder) const;
  size_t index_of(const Folder* folder) const { return static_cast<size_t>(folder - m_folders.data()); }
  std::span<const Folder> folders() const { return m_folders.span(); }
  // Frees the lookup index once no more paths will be inserted or found; the folders and
  // their texts stay readable.
  void drop_index();
  // The whole path text of a folder.
  std::string text(const Folder& folder) const;
  void text_into(const Folder& folder, std::string& out) const;

 private:
  template <class Equal>
  const Folder* probe(uint64_t state, uint32_t length, Equal&& equal) const;
  // Whether `mine` of this map and `theirs` of `other` have the same path text; compared in
  // place, piece by piece from the end, without building either text.
  bool same_text(const Folder& mine, const SnapshotPathMap& other, const Folder& theirs) const;
  // Indexes record `i`, or makes it an alias of the earlier folder of its path, returned then.
  const Folder* settle(uint32_t i);
  void grow();

  GrowingArray<Folder> m_folders;
  uint32_t m_settled = 0;  // the records before this one are indexed or aliases
  std::vector<uint64_t> m_slots;  // 0 empty, else a hash tag and the folder's index + 1
};
