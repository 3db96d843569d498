// Handlers of the path bar, selection, clipboard, rename, context menu, dialogs and favourites.
#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <set>
#include <system_error>

#include "app/busy_flag.h"
#include "app/handlers.h"
#include "app/view/shown_path.h"
#include "file_ops/file_operations.h"
#include "platform/file_system.h"
#include "settings/texts.h"
#include "utils/paths.h"
#include "utils/text.h"
#include "utils/thread.h"
#include "utils/utf8.h"

namespace {

// Whether the platform layer reports `path` as a folder, links followed: the context menu
// offers the favourite entry for folders only, and a clicked row is looked up as a known folder
// only then.
bool is_existing_folder(const Path& path) {
  auto st = platform::stat_path(path, true);
  return st && st->kind == platform::FsKind::Folder;
}

// Whether the item may be a folder on disk: a path longer than this system opens whole is asked
// no further, so that a click on a deep row makes no path object of it.
bool may_be_folder_on_disk(const ItemPath& p) {
  return p.text().size() <= LONGEST_PATH_OPENED_HERE_BYTES && is_existing_folder(p.path());
}

// Whether the item is a folder: as the disk reports it, or, past the path limit where the disk
// cannot be asked by name, as a held tree knows it, found by its text: no path object is made
// of a deep row.
bool is_folder(const AppState& s, const ItemPath& p) {
  if (p.text().size() <= LONGEST_PATH_OPENED_HERE_BYTES) return is_existing_folder(p.path());
  return s.held_node(normalize_typed_path(p.text())) != nullptr;
}

void plain_click(AppState& s, const ItemPath& p) {
  bool target_changed = !s.details_path || ItemPath::from_text(*s.details_path) != p;
  s.selection_anchor = p;
  s.selection = {p};
  if (may_be_folder_on_disk(p)) {
    s.known_folder = classify_known_folder(p.path());
  } else {
    s.known_folder.reset();
  }
  s.details_path = p.text();  // raw bytes on Linux: the pane finds the item by them
  if (target_changed) {
    s.folder_analysis = AnalysisState{};
    s.analysis_path.reset();
  }
}

// A failed write is shown: the list on screen would otherwise differ from the file silently.
// So is a favorites.txt that could not be read and was set aside before the write: the
// favourites it held are no longer where the user keeps them.
void save_favorites_of(AppState& s) {
  s.write_settings([dir = s.data_dir, favorites = s.favorites]() -> std::expected<void, std::string> {
    auto saved = save_favorites(dir, favorites);
    if (!saved) return std::unexpected(saved.error());
    if (*saved) return std::unexpected(std::move(**saved));
    return {};
  });
}

// Removes the favourites that `gone` (index, favourite) picks. A rename in progress stays with
// its favourite as the later ones move up, and ends when that favourite itself goes: it never
// passes to the favourite that takes its place.
template <class Gone>
void remove_favorites(AppState& s, Gone gone) {
  std::optional<size_t> renaming;
  size_t kept = 0;
  for (size_t i = 0; i < s.favorites.size(); ++i) {
    if (gone(i, s.favorites[i])) continue;
    if (s.renaming_favorite == i) renaming = kept;
    if (kept != i) s.favorites[kept] = std::move(s.favorites[i]);
    ++kept;
  }
  s.favorites.resize(kept);
  if (s.renaming_favorite && !renaming) s.favorite_name_input.clear();
  s.renaming_favorite = renaming;
}

std::string clipboard_text(const AppState& s, std::string_view verb, size_t count) {
  return fmt::format("{} {} {}", verb, count, ui_texts(s.language).items_unit);
}

}  // namespace

namespace {

// The longest text the path bar edits, in characters: a text input lays its whole text out
// again at every change and draws it at every blink of its cursor, a deep folder's path in
// hundreds of milliseconds. No system opens a longer path whole; such a folder's folders stay
// reachable from the list, the crumbs and Up.
constexpr size_t LONGEST_EDITED_PATH_CHARS = 32'767;

size_t character_count(std::string_view text) {
  return static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

}  // namespace

Task handle(AppState& s, Message::StartPathEdit&) {
  // The input shows the path's hidden characters visibly; a submitted text is mapped back.
  std::string shown = show_path_characters(s.current_path);
  if (size_t n = character_count(shown); n > LONGEST_EDITED_PATH_CHARS) {
    s.set_info(fmt::format(fmt::runtime(ui_texts(s.language).path_too_long_to_edit), n));
    return Task::none();
  }
  s.editing_path = true;
  s.path_bar_text = std::move(shown);
  s.header_version += 1;
  return Task(Task::FocusAndSelect{"path_bar_input"});
}

Task handle(AppState& s, Message::PathInputFocusChanged& m) {
  if (m.focused || !s.editing_path) return Task::none();
  s.editing_path = false;
  s.path_bar_text = s.current_path;
  s.header_version += 1;
  return Task::none();
}

Task handle(AppState& s, Message::PathInputChanged& m) {
  s.path_bar_text = std::move(m.text);
  s.header_version += 1;
  return Task::none();
}

Task handle(AppState& s, Message::SubmitPath&) {
  s.editing_path = false;
  s.open_current_path(path_from_visible_input(s.path_bar_text, s.current_path));
  bump_views(s);
  return Task::none();
}

Task handle(AppState& s, Message::RowClicked& m) {
  const ItemPath& p = m.path;
  if ((s.modifiers & MOD_CTRL) != 0) {
    if (s.selection.erase(p) == 0) {
      s.selection.insert(p);
      s.selection_anchor = p;
    }
  } else if ((s.modifiers & MOD_SHIFT) != 0) {
    if (!s.select_range_to(p)) {
      s.selection_anchor = p;
      s.selection = {p};
    }
  } else {
    plain_click(s, p);
  }
  s.list_version += 1;
  s.details_version += 1;
  return Task::none();
}

Task handle(AppState& s, Message::OpenItem& m) {
  // A folder that a held tree knows opens in the list at any depth, found by its text: the disk,
  // which cannot examine a path past the system's limit, is not asked.
  if (s.open_held_folder(m.path)) return Task::none();
  // The disk is asked about the rest, but not about a path it would refuse by its length: a
  // path object of it would cost a part per folder for that answer.
  std::expected<platform::FsStatus, platform::FsError> st = std::unexpected(platform::FsError{ENAMETOOLONG});
  Path path;
  if (m.path.text().size() <= LONGEST_PATH_OPENED_HERE_BYTES) {
    path = m.path.path();
    st = platform::stat_path(path, true);
  }
  if (st && st->kind == platform::FsKind::Folder) {
    s.navigate_to(path);
    return Task::none();
  }
  // What the disk cannot tell (a path too long, a loop of links, a folder it may not read) may
  // be a folder: it is reported, never handed to the opener, which would open something the
  // user did not ask for. An item that is missing goes to the opener, which says so.
  if (!st && st.error().code != ENOENT && st.error().code != ENOTDIR) {
    // A path too long to ask about is named by its ends, made from its text, as a tooltip keeps
    // them: the whole of a path 100,000 folders deep, as a path object or as a line the status
    // bar fits, would cost its depth.
    std::string target =
        path.empty() ? shown_path_cut(m.path.text(), display_path_text, TIP_END_CHARS) : display_path(path);
    s.show_open_failure(OpenFailure{std::move(target), st.error().message()});
    return Task::none();
  }
  // Nothing waits for the opener; only a failure comes back.
  (void)spawn_detached([tx = s.track_open(), ops = s.file_system, item = std::move(path)]() mutable {
    open_worker(std::move(tx), std::move(ops), std::move(item));
  });
  return Task::none();
}

namespace {

// The context menu's Copy and Cut with nothing selected: the menu stays open, so say why
// nothing happened. From the keyboard the keys stay silent.
bool explain_empty_selection(AppState& s) {
  if (!s.selection.empty()) return false;
  if (s.context_menu) s.set_info(std::string(ui_texts(s.language).clipboard_nothing_selected));
  return true;
}

// Whether the text `item` names `root` or an item below it.
bool at_or_below(std::string_view item, std::string_view root) {
  if (!item.starts_with(root)) return false;
  return item.size() == root.size() || is_path_separator(root.back()) || is_path_separator(item[root.size()]);
}

// The items whose mounts tell whether the whole selection can go to the Recycle Bin. A scan
// never enters another mount, so every folder of a held tree lies on its root's: the root
// answers for all the rows picked in that tree, however many and however deep (a deep path's
// own lookup costs its depth). An item held by text answers for itself, unless it lies below
// the root of the tree shown.
std::vector<Path> recycle_bin_samples(const AppState& s, const std::vector<const FolderPlace*>& folder_roots) {
  std::vector<Path> samples;
  std::vector<const FolderPlace*> roots;
  auto take_root = [&](const FolderPlace* top) {
    if (std::find(roots.begin(), roots.end(), top) != roots.end()) return;
    roots.push_back(top);
    samples.push_back(place_path(*top));
  };
  for (const FolderPlace* top : folder_roots) take_root(top);
  if (s.selection.by_text().empty()) return samples;
  const FolderPlace* shown_root = s.scan_tree ? &root_place(s.scan_tree->place()) : nullptr;
  std::string root = shown_root ? ItemPath(place_path(*shown_root)).text() : std::string();
  for (const ItemPath& p : s.selection.by_text()) {
    if (!root.empty() && at_or_below(p.text(), root)) take_root(shown_root);
    else samples.push_back(p.path());
  }
  return samples;
}

}  // namespace

Task handle(AppState& s, Message::CopySelection&) {
  if (s.modal_open()) return Task::none();
  if (explain_empty_selection(s)) return Task::none();
  size_t n = s.selection.size();
  s.clipboard.set_copy(s.selection, s.held_roots());
  s.set_info(clipboard_text(s, ui_texts(s.language).clipboard_copied, n));
  s.list_version += 1;  // a copy lifts the dimming of rows cut before
  return Task::none();
}

Task handle(AppState& s, Message::CutSelection&) {
  if (s.modal_open()) return Task::none();
  if (explain_empty_selection(s)) return Task::none();
  size_t n = s.selection.size();
  s.clipboard.set_cut(s.selection, s.held_roots());
  s.set_info(clipboard_text(s, ui_texts(s.language).clipboard_cut, n));
  s.list_version += 1;  // cut rows are drawn dimmed at once
  return Task::none();
}

Task handle(AppState& s, Message::PasteHere&) {
  if (s.modal_open()) return Task::none();
  s.paste_clipboard(path_from_utf8(s.current_path));
  return Task::none();
}

Task handle(AppState& s, Message::DeleteSelection&) {
  if (s.modal_open()) return Task::none();
  if (s.selection.empty()) return Task::none();
  RecycleBinCheck check(*s.file_system);
  // The names the dialog shows and the trees the check asks about come from one walk over
  // the held folders.
  auto [named, roots] = s.selection.first_and_roots(ConfirmedItems::NAMED_ITEMS);
  auto samples = recycle_bin_samples(s, roots);
  bool all_recyclable = std::all_of(samples.begin(), samples.end(), [&](const Path& p) { return check.supports(p); });
  if (all_recyclable) {
    s.dialog = ModalDialog{ModalDialog::RecycleConfirm{s.selection, std::move(named)}};
  } else {
    s.dialog = ModalDialog{ModalDialog::PermanentDeleteConfirm{s.selection, std::move(named)}};
  }
  s.context_menu.reset();
  return Task::none();
}

Task handle(AppState& s, Message::DeleteSelectionPermanently&) {
  if (s.modal_open()) return Task::none();
  if (s.selection.empty()) return Task::none();
  s.dialog = ModalDialog{ModalDialog::PermanentDeleteConfirm{s.selection}};
  s.context_menu.reset();
  return Task::none();
}

Task handle(AppState& s, Message::StartRename& m) {
  s.rename_target = std::move(m.path);
  // The box shows the name's hidden characters visibly, so that it reads as stored; what is
  // confirmed is mapped back (`name_from_visible_input`).
  s.rename_input = show_hidden_characters(m.name);
  s.rename_name = std::move(m.name);
  return Task::none();
}

Task handle(AppState& s, Message::RenameInputChanged& m) {
  s.rename_input = std::move(m.text);
  return Task::none();
}

Task handle(AppState& s, Message::ConfirmRename&) {
  auto target = std::exchange(s.rename_target, std::nullopt);
  if (!target) return Task::none();
  std::string name = name_from_visible_input(s.rename_input, s.rename_name);
  // The box confirmed as it was filled: the item keeps its name and the disk is not asked.
  if (name == s.rename_name) return Task::none();
  if (name.empty()) return Task::none();
  if (!target->has_relative_path()) return Task::none();  // "/" has no folder to rename in
  auto renamed = rename_item(*s.file_system, *target, name, s.language, s.items_root({*target}));
  if (!renamed) {
    s.set_pinned_error(renamed.error());
    return Task::none();
  }
  if (*renamed == RenameOutcome::Unchanged) return Task::none();
  const Path new_path = target->parent_path() / path_from_utf8(name);
  s.forget_trees_touching({utf8_from_path(*target), utf8_from_path(new_path)});
  // The context menu left open under the rename box acts on the item under its new name: its
  // Rename on the menu's target, its Copy, Cut and Delete on the selection, which the rescan
  // would otherwise empty.
  std::optional<ItemSelection> menu_selection;
  std::optional<ItemPath> menu_anchor;
  if (s.context_menu) {
    ItemPath renamed_from(*target);
    auto follow_item = [&](const ItemPath& p) { return p == renamed_from ? ItemPath(new_path) : p; };
    menu_selection = s.selection;
    if (menu_selection->erase(renamed_from) != 0) menu_selection->insert(ItemPath(new_path));
    if (s.selection_anchor) menu_anchor = follow_item(*s.selection_anchor);
    s.context_menu = follow_item(*s.context_menu);
  }
  s.scan_current_path();
  if (menu_selection) {
    s.selection = std::move(*menu_selection);
    s.selection_anchor = std::move(menu_anchor);
    s.list_version += 1;
  }
  return Task::none();
}

Task handle(AppState& s, Message::CancelRename&) {
  s.rename_target.reset();
  s.rename_input.clear();
  s.rename_name.clear();
  return Task::none();
}

Task handle(AppState& s, Message::ShowContextMenu& m) {
  // The menu names the row it was opened on and its commands act on the selection: a right
  // press outside the selection selects that row first, so both are the same item. A right
  // press inside the selection keeps it, for commands on several items.
  if (!s.selection.contains(m.path)) {
    plain_click(s, m.path);
    s.list_version += 1;
    s.details_version += 1;
  }
  s.context_menu_folder = is_folder(s, m.path);
  s.context_menu = std::move(m.path);
  s.context_menu_pos = {static_cast<float>(CURSOR_POS.x.load(std::memory_order_relaxed)),
                        static_cast<float>(CURSOR_POS.y.load(std::memory_order_relaxed))};
  return s.restore_list_scroll();
}

Task handle(AppState& s, Message::CloseContextMenu&) {
  s.context_menu.reset();
  return s.restore_list_scroll();
}

Task handle(AppState& s, Message::ContextMenuAction& m) {
  auto target = std::exchange(s.context_menu, std::nullopt);
  if (m.command == MENU_SHOW_IN_EXPLORER) {
    if (!s.selection.empty()) show_in_explorer(s.file_system, s.selection.first(1).front(), s.track_open());
  } else if (m.command == MENU_REMOVE_FAVORITE && target) {
    remove_favorites(s, [&](size_t, const Favorite& f) { return path_texts_equal(f.path, target->text()); });
    save_favorites_of(s);
    s.sidebar_version += 1;
  }
  return Task::none();
}

Task handle(AppState& s, Message::ShowDialog& m) {
  s.dialog = std::move(m.dialog);
  return Task::none();
}

Task handle(AppState& s, Message::ConfirmDialog&) {
  auto dialog = std::exchange(s.dialog, std::nullopt);
  if (!dialog) return Task::none();
  if (auto* recycle = std::get_if<ModalDialog::RecycleConfirm>(&dialog->kind)) {
    s.delete_selected(std::move(recycle->items), false);
  } else if (auto* permanent = std::get_if<ModalDialog::PermanentDeleteConfirm>(&dialog->kind)) {
    s.delete_selected(std::move(permanent->items), true);
  } else if (std::holds_alternative<ModalDialog::ExitConfirm>(dialog->kind)) {
    // Stop the scheduler and running scans first, so nothing is cut off mid-write.
    s.stop_background_work();
    return Task(Task::Exit{});
  } else if (auto* clean = std::get_if<ModalDialog::CleanConfirm>(&dialog->kind)) {
    // The run takes exactly what the dialog named; a list that changed under it starts nothing.
    std::vector<Path> now;
    for (const CleanupItem& item : selected_cleanup_items(s.advisor_items, clean->selection)) now.push_back(item.path);
    if (now == clean->paths) s.start_cleaning(clean->selection);
  }
  return Task::none();
}

Task handle(AppState& s, Message::CloseDialog&) {
  s.dialog.reset();
  return Task::none();
}

Task handle(AppState& s, Message::AddFavorite& m) {
  s.context_menu.reset();  // the menu's command is chosen, whatever comes of it
  // The name is shown, so it is text; the path keeps the file system's bytes to lead back.
  Path named = m.path;
  while (!named.has_filename() && named.has_relative_path()) named = named.parent_path();
  std::string name = display_path(named.has_filename() ? named.filename() : m.path);
  Favorite favorite{std::move(name), utf8_from_path(m.path)};
  // A favourite the file cannot hold is refused rather than taking the others down with it.
  if (auto ok = check_favorite(favorite); !ok) {
    s.set_error(ok.error());
    return Task::none();
  }
  s.favorites.push_back(std::move(favorite));
  save_favorites_of(s);
  s.sidebar_version += 1;
  return Task::none();
}

Task handle(AppState& s, Message::RemoveFavorite& m) {
  remove_favorites(s, [&](size_t i, const Favorite&) { return i == m.index; });
  save_favorites_of(s);
  s.sidebar_version += 1;
  return Task::none();
}

Task handle(AppState& s, Message::StartFavoriteRename& m) {
  if (m.index < s.favorites.size()) {
    s.renaming_favorite = m.index;
    // The box shows the name's hidden characters visibly, as the sidebar does.
    s.favorite_name_input = show_hidden_characters(s.favorites[m.index].name);
    s.sidebar_version += 1;
    // Typing goes straight into the box that opens.
    return Task(Task::FocusAndSelect{"favorite_name_input"});
  }
  s.sidebar_version += 1;
  return Task::none();
}

Task handle(AppState& s, Message::FavoriteNameChanged& m) {
  s.favorite_name_input = std::move(m.text);
  s.sidebar_version += 1;
  return Task::none();
}

Task handle(AppState& s, Message::ConfirmFavoriteRename&) {
  auto index = std::exchange(s.renaming_favorite, std::nullopt);
  std::string name;
  if (index && *index < s.favorites.size()) {
    name = name_from_visible_input(s.favorite_name_input, s.favorites[*index].name);
  }
  if (index && *index < s.favorites.size() && !name.empty()) {
    Favorite renamed{name, s.favorites[*index].path};
    if (auto ok = check_favorite(renamed); !ok) {
      s.set_error(ok.error());
    } else {
      s.favorites[*index] = std::move(renamed);
      save_favorites_of(s);
    }
  }
  s.favorite_name_input.clear();
  s.sidebar_version += 1;
  return Task::none();
}

Task handle(AppState& s, Message::CancelFavoriteRename&) {
  s.renaming_favorite.reset();
  s.favorite_name_input.clear();
  s.sidebar_version += 1;
  return Task::none();
}

Task handle(AppState& s, Message::OpenFavorite& m) {
  if (m.index >= s.favorites.size()) return Task::none();
  s.navigate_to(path_from_utf8(s.favorites[m.index].path));
  bump_views(s);
  return Task::none();
}
