// The Files tab's selection and the list that shows it: a Shift+click range is taken over the
// rows of the list that was clicked, and the selection holds only rows the shown list holds.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "app/app_state.h"
#include "utils/path_text.h"
#include "utils/paths.h"

namespace {

// The rows' paths by their texts: a row of a deep folder costs its text, never a path object.
using Item = ItemPath;

// The text of the file named `raw_name` in the folder whose text is `folder_text`.
Item file_item(const std::string& folder_text, std::string_view raw_name) {
  std::string text = folder_text;
  append_path_component(text, raw_name);
  return Item::from_text(std::move(text));
}

// The Explorer list's row at `position` in display order (subfolders, then files), as an item.
Item explorer_row(const DirNode& node, const std::string& folder, const std::vector<size_t>& dirs,
                  const std::vector<size_t>& files, size_t position) {
  if (position < dirs.size()) return Item::from_text(place_text(node.children[dirs[position]]->place()));
  return file_item(folder, node.files[files[position - dirs.size()]].raw_name);
}

// The last name of the Explorer list's row at `position`, as its item ends.
std::string_view explorer_row_name(const DirNode& node, const std::vector<size_t>& dirs,
                                   const std::vector<size_t>& files, size_t position) {
  if (position < dirs.size()) return node.children[dirs[position]]->raw_name();
  return node.files[files[position - dirs.size()]].raw_name;
}

// Where `p` is among the Explorer list's rows. Rows are compared by their last name first, so
// that only a row of the same name has its text built: the folder may hold many thousand.
std::optional<size_t> explorer_position(const DirNode& node, const std::string& folder, const std::vector<size_t>& dirs,
                                        const std::vector<size_t>& files, const Item& p) {
  if (p.folder() != folder) return std::nullopt;
  size_t n = dirs.size() + files.size();
  for (size_t i = 0; i < n; ++i) {
    if (explorer_row_name(node, dirs, files, i) != p.name()) continue;
    if (explorer_row(node, folder, dirs, files, i) == p) return i;
  }
  return std::nullopt;
}

// Whether the sort order's indices all name entries of the node: one made for another tree is
// not taken as rows.
bool rows_of(const DirNode& node, const std::vector<size_t>& dirs, const std::vector<size_t>& files) {
  return std::all_of(dirs.begin(), dirs.end(), [&](size_t i) { return i < node.children.size(); }) &&
         std::all_of(files.begin(), files.end(), [&](size_t i) { return i < node.files.size(); });
}

// The entry numbers (subfolders first, then files) of the Explorer rows from `first` to `last`.
std::vector<size_t> explorer_entries(const DirNode& node, const std::vector<size_t>& dirs, const std::vector<size_t>& files,
                                     size_t first, size_t last) {
  std::vector<size_t> entries;
  entries.reserve(last - first + 1);
  for (size_t position = first; position <= last; ++position) {
    entries.push_back(position < dirs.size() ? dirs[position] : node.children.size() + files[position - dirs.size()]);
  }
  return entries;
}

// The folder's text as a selection's items start with it.
std::string folder_text(const DirNode& node) { return Item::from_text(place_text(node.place())).text(); }

// Picks the detail list's rows `rows` (numbers into `files`), folder by folder.
template <class Rows>
void select_detail_rows(ItemSelection& selection, const std::shared_ptr<const CategoryStats>& stats,
                        const std::vector<CategoryFileRef>& files, Rows rows) {
  // One list of (folder, entry) put in the order of the selection's own map of folders, rather
  // than a list per folder: a range over 100,000 files in as many folders then costs no
  // allocation per folder here, and each folder goes in at the end of the selection's map.
  std::vector<std::pair<const DirNode*, size_t>> picked;
  rows([&](size_t row) {
    CategoryFileRef ref = files[row];
    const DirNode* folder = stats->folders[ref.folder];
    picked.emplace_back(folder, folder->children.size() + ref.index);
  });
  std::sort(picked.begin(), picked.end());
  std::vector<size_t> entries;
  for (size_t i = 0; i < picked.size();) {
    const DirNode* folder = picked[i].first;
    entries.clear();
    for (; i < picked.size() && picked[i].first == folder; ++i) entries.push_back(picked[i].second);
    selection.insert_entries(stats, *folder, entries);
  }
}

// Calls `found(row, path)` for each row of a detail list whose path is one of `wanted`, with
// that one. A row is compared only with the wanted paths of its file's name, in place: the list
// may hold millions, and in a deep tree every folder's path costs its depth to build.
template <class Found>
void find_in_detail_list(const CategoryStats& stats, const std::vector<CategoryFileRef>& files,
                         const std::set<Item>& wanted, Found found) {
  std::multimap<std::string_view, const Item*> by_name;
  for (const Item& p : wanted) by_name.emplace(p.name(), &p);
  for (size_t row = 0; row < files.size(); ++row) {
    CategoryFileRef ref = files[row];
    const DirNode& folder = *stats.folders[ref.folder];
    std::string_view raw_name = folder.files[ref.index].raw_name;
    auto [first, end] = by_name.equal_range(raw_name);
    for (auto it = first; it != end; ++it) {
      if (place_text_is(folder.place(), raw_name, it->second->text())) {
        found(row, *it->second);
        break;
      }
    }
  }
}

}  // namespace

AppState::ShownRows AppState::shown_rows() const {
  ShownRows rows;
  if (stats_tab == FilesSubview::Explorer) {
    rows.node = scan_tree;
    return rows;
  }
  // The detail list the open view draws: the one made for the shown statistics.
  auto stats = shown_stats();
  const StatsDetailList& list = stats_details[stats_tab == FilesSubview::Categories ? 0 : 1];
  if (stats && list.key && list.key->stats == stats && list.files) {
    rows.stats = std::move(stats);
    rows.files = list.files;
  }
  return rows;
}

bool AppState::select_range_to(const ItemPath& p) {
  if (!selection_anchor) return false;
  ShownRows shown = shown_rows();
  if (shown.node) {
    const DirNode& node = *shown.node;
    if (!rows_of(node, *sorted_dirs, *sorted_files)) {
      selection.insert(p);
      return true;
    }
    std::string folder = folder_text(node);
    auto from = explorer_position(node, folder, *sorted_dirs, *sorted_files, *selection_anchor);
    auto to = explorer_position(node, folder, *sorted_dirs, *sorted_files, p);
    if (!from || !to) {
      selection.insert(p);
      return true;
    }
    selection.insert_entries(shown.node, node,
                             explorer_entries(node, *sorted_dirs, *sorted_files, std::min(*from, *to), std::max(*from, *to)));
    return true;
  }
  if (!shown.files) return false;
  std::optional<size_t> from, to;
  find_in_detail_list(*shown.stats, *shown.files, {*selection_anchor, p}, [&](size_t row, const Item& path) {
    if (!from && path == *selection_anchor) from = row;
    if (!to && path == p) to = row;
  });
  if (!from || !to) {
    selection.insert(p);
    return true;
  }
  select_detail_rows(selection, shown.stats, *shown.files, [&](auto pick) {
    for (size_t i = std::min(*from, *to); i <= std::max(*from, *to); ++i) pick(i);
  });
  return true;
}

void AppState::keep_selection_shown() {
  ShownRows shown = shown_rows();
  // No list while a folder is read again (after a rename, say): the selection waits for it.
  if (!shown.node && !shown.files) return;
  std::shared_ptr<const void> list = shown.node ? std::shared_ptr<const void>(shown.node)
                                                : std::shared_ptr<const void>(shown.files);
  bool same = selection_list_tab == stats_tab && !selection_list.owner_before(list) && !list.owner_before(selection_list);
  if (same) return;
  selection_list = list;
  selection_list_tab = stats_tab;
  if (selection.empty() && !selection_anchor) return;

  std::set<Item> wanted = selection.by_text();
  if (selection_anchor) wanted.insert(*selection_anchor);
  ItemSelection held;
  if (shown.node) {
    const DirNode& node = *shown.node;
    std::string folder = folder_text(node);
    // What was picked in this folder by another node of it (the folder read again) or by text
    // is found again by name; what this node's own entries picked stays as it is.
    std::unordered_set<std::string_view> names;
    std::vector<size_t> entries;
    for (const Item& p : wanted) {
      if (p.folder() == folder) names.insert(p.name());
    }
    for (const auto& [picked_node, picks] : selection.by_entry()) {
      bool own = picked_node == &node;
      if (!own && !picks->folder_is(folder)) continue;
      for (size_t e = 0; e < picks->picked.size(); ++e) {
        if (!picks->picked[e]) continue;
        if (own) entries.push_back(e);
        else names.insert(ItemSelection::entry_name(*picked_node, e));
      }
    }
    if (!names.empty()) {
      for (size_t e = 0; e < ItemSelection::entry_count(node); ++e) {
        if (names.contains(ItemSelection::entry_name(node, e))) entries.push_back(e);
      }
    }
    held.insert_entries(shown.node, node, entries);
  } else if (shown.files) {
    find_in_detail_list(*shown.stats, *shown.files, wanted, [&](size_t, const Item& p) { held.insert(p); });
    if (!selection.by_entry().empty()) {
      const CategoryStats& stats = *shown.stats;
      select_detail_rows(held, shown.stats, *shown.files, [&](auto pick) {
        for (size_t row = 0; row < shown.files->size(); ++row) {
          CategoryFileRef ref = (*shown.files)[row];
          const DirNode* node = stats.folders[ref.folder];
          if (selection.picks_entry(node, node->children.size() + ref.index)) pick(row);
        }
      });
    }
  }
  if (selection_anchor && !held.contains(*selection_anchor)) selection_anchor.reset();
  // The anchor is not selected unless it was.
  if (selection_anchor && !selection.contains(*selection_anchor)) held.erase(*selection_anchor);
  if (held.size() != selection.size()) list_version += 1;
  selection = std::move(held);
}
