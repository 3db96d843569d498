// What the details pane shows for the clicked item: pure choices, drawn by the view.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ai_analyzer/analysis_types.h"
#include "scan/dir_node.h"


// The item the pane shows: nothing (the hint), a folder of the tree, or a file of it, read in
// place: no path of it is built, which for a deep item would cost its depth at every rebuild.
// Valid while the tree lives.
struct DetailsTarget {
  const DirNode* folder = nullptr;
  std::optional<FileRef> file;
  bool is_hint() const { return folder == nullptr && !file; }
};

// The root itself, else a direct subfolder of it, else a file anywhere below it; else the hint.
// Costs the depth of the path, not the size of the tree; a deep root and a path shallower than
// it cost a read of the root's text.
DetailsTarget details_target(const std::optional<std::string>& details_path, const DirNodePtr& tree);

// The last name of a path text (trailing separators left out) as a path, or the whole text where
// it has no name ("/"): what `shown_name` and `extension_text` read of an item, without
// splitting a deep path into all of its names.
std::filesystem::path last_part(std::string_view path_text);

// One of a folder's largest entries: what is shown of it and, for a subfolder, its node, whose
// path is built only when it is opened.
struct LargestEntry {
  TopChild item;
  DirNodePtr folder;
};

inline constexpr size_t LARGEST_ENTRIES = 3;

// The LARGEST_ENTRIES largest non-empty entries of a folder, largest first; of equal sizes,
// subfolders before files, each in enumeration order. Costs a read of the entries' sizes.
std::vector<LargestEntry> largest_entries(const DirNode& folder);
// True when the folder has at least one subfolder or file.
bool has_entries(const DirNode& folder);

// "12.5%": `size` as a share of the root's total (a total of 0 counts as 1).
std::string ratio_text(uint64_t size, uint64_t root_total);
// ".gz" for archive.tar.gz; "-" without an extension.
std::string extension_text(const std::filesystem::path& path);
// The last component as text, or the whole path when there is none.
std::string shown_name(const std::filesystem::path& path);
// Names over 20 characters become their first 17 and "...".
std::string shorten_name(std::string_view name);
