// The UI texts shared by the views, the update function and the pollers, in five languages.
// (Not named ui_*.h: Qt's build step would take such an include for a generated form.)
#pragma once

#include <array>
#include <string_view>

#include "settings/language.h"

// One language's shared texts. Every field points at static UTF-8 data that is never changed or
// freed. Texts are shown exactly as stored: leading and trailing spaces, glyphs and line feeds
// belong to them. Fields that end in a colon or stand next to a number are joined with their
// values by the caller's own format.
struct UiTexts {
  std::string_view path_input_placeholder;
  std::string_view clipboard_cut;
  std::string_view clipboard_copied;
  // Shown when the context menu's Copy or Cut finds nothing selected.
  std::string_view clipboard_nothing_selected;
  // The path bar refuses to edit a path longer than it edits; "{}" is the number of characters.
  std::string_view path_too_long_to_edit;
  std::string_view total_label;
  std::string_view cached_result_hint;
  std::string_view saving_snapshot;
  std::string_view snapshot_saved;
  std::string_view snapshot_save_failed;
  std::string_view scheduled_scan_failed;
  std::string_view elapsed_label;
  std::string_view select_directory_hint;
  std::string_view scanning_wait;
  std::string_view select_directory_scan_hint;
  std::string_view column_name;
  std::string_view column_size_usage;
  std::string_view column_modified;
  std::string_view column_files;
  std::string_view column_dirs;
  std::string_view files_unit;
  std::string_view menu_enter_directory;
  std::string_view menu_copy;
  std::string_view menu_cut;
  std::string_view menu_paste_here;
  std::string_view menu_rename;
  std::string_view menu_move_to_recycle_bin;
  std::string_view menu_delete_permanently;
  std::string_view menu_show_in_explorer;
  std::string_view menu_add_favorite;
  std::string_view menu_remove_favorite;
  std::string_view delete_dialog_title;
  std::string_view recycle_list_label;
  // Holds one "{}" for the number of selected items (plain digits), shown when more than one
  // item is selected; a single item shows recycle_list_label with its path instead.
  std::string_view recycle_question;
  std::string_view permanent_list_label;
  // Holds one "{}" like recycle_question; a single item shows permanent_list_label.
  std::string_view permanent_question;
  std::string_view dialog_confirm;
  std::string_view dialog_cancel;
  std::string_view dialog_delete_permanently;
  std::string_view exit_dialog_title;
  std::string_view exit_question;
  std::string_view dialog_exit;
  std::string_view rename_dialog_title;
  std::string_view rename_label;
  std::string_view rename_ok;
  std::string_view rename_cancel;
  // Why a new name is refused on Windows (see win::NameFault): a reserved character, a final
  // dot or space, a device name, a name too long.
  std::string_view name_reserved_character;
  std::string_view name_trailing_dot_or_space;
  std::string_view name_device;
  std::string_view name_too_long;
  // Two lines in every language.
  std::string_view favorites_empty;
  std::string_view favorite_rename;
  std::string_view favorite_remove;
  std::string_view favorite_added;
  std::string_view favorite_removed;
  std::string_view path_not_found;
  // A path that names a file where a folder is wanted; followed by a space and the path.
  std::string_view path_not_folder;
  std::string_view moved_to_recycle_bin;
  std::string_view permanently_deleted;
  std::string_view renamed_to;
  std::string_view files_moved;
  std::string_view files_copied;
  // Completed by the caller with a space, the number of skipped folders and ")": the first for
  // folders that were skipped for want of permission, the second for those that could not be
  // read for another reason, the third for those skipped because the program had no open-file
  // handles left.
  std::string_view scan_done_skipped;
  std::string_view scan_done_unreadable;
  std::string_view scan_done_no_handles;
  // Folders skipped for several reasons: the first is completed with a space, each reason's
  // part ("{}" its count; the parts joined by the separator) and ")".
  std::string_view scan_done_skipped_mixed;
  std::string_view skipped_part_denied;
  std::string_view skipped_part_no_handles;
  std::string_view skipped_part_unreadable;
  std::string_view skipped_parts_separator;
  std::string_view scanning_status;
  std::string_view ready_status;
  std::string_view no_recycle_bin_warning;
  // Why the clean run left the Recycle Bin as it was: its folder was replaced, just before the
  // emptying, by a link or junction, or by something that is no folder.
  std::string_view recycle_bin_now_link;
  std::string_view recycle_bin_not_folder;
  // Why an item that is a link was left as it is, by what it leads to: a file, a folder, or
  // nothing any more. Shown after the link's own path.
  std::string_view link_to_file_refused;
  std::string_view link_to_folder_refused;
  std::string_view link_dangling_refused;
  // The links a removal left inside the folder it emptied: "{}" the number of them, then "{}"
  // the list, each as its path and its kind (link_kind_*) in brackets, more than a few ending in
  // links_more ("{}" the number not listed).
  std::string_view links_left_note;
  std::string_view link_kind_file;
  std::string_view link_kind_folder;
  std::string_view link_kind_dangling;
  std::string_view links_more;
  // Linux: "… failed: {}", the system's words for why the Trash could not be emptied.
  std::string_view trash_empty_failed;
  // A candidate that is still there in part after its removal or emptying: "{} freed, {} left".
  std::string_view clean_partly_removed;
  // The C: Clean tab's worker ended without its one answer.
  std::string_view advisor_scan_lost;
  std::string_view clean_run_lost;
  std::string_view items_unit;
  std::string_view details_title;
  std::string_view details_placeholder;
  std::string_view details_total_size;
  std::string_view details_files;
  std::string_view details_directories;
  std::string_view details_disk_ratio;
  std::string_view details_last_modified;
  std::string_view details_type;
  std::string_view details_file_info;
  std::string_view details_largest_items;
  std::string_view ai_analysis_title;
  std::string_view ai_analyzing;
  std::string_view ai_analysis_hint;
  std::string_view ai_thinking;
  std::string_view ai_analyzed_by;
  std::string_view unknown_folder_advice;
  std::string_view advice_usage_label;
  std::string_view advice_risk_label;
  std::string_view advice_suggestion_label;
  std::string_view risk_safe;
  std::string_view risk_confirm;
  std::string_view risk_keep;
  std::string_view settings_save;
  std::string_view settings_cancel;
  std::string_view schedule_title;
  std::string_view launch_on_startup;
  std::string_view schedule_column_path;
  std::string_view schedule_column_interval;
  std::string_view schedule_column_notify;
  std::string_view schedule_column_last_scan;
  std::string_view schedule_column_actions;
  std::string_view schedule_scan_now;
  std::string_view schedule_remove;
  std::string_view schedule_new_path_placeholder;
  std::string_view schedule_add;
  std::string_view schedule_browse;
  std::string_view schedule_save;
  std::string_view schedule_cancel;
  std::string_view schedule_never;
  std::string_view schedule_section;
  std::string_view snapshot_storage_label;
  std::string_view snapshot_auto_note;
  std::string_view open_folder;
  std::string_view prune_label;
  std::string_view prune_button;
  std::string_view scan_running_label;
  std::string_view scan_done_label;
  std::string_view none_selected;
  std::string_view compare_button;
  std::string_view export_button;
  std::string_view exporting;
  std::string_view points_unit;
  std::string_view snapshot_dir_label;
  std::string_view older_snapshot;
  std::string_view newer_snapshot;
  std::string_view newer_short;
  std::string_view older_short;
  std::string_view total_change;
  std::string_view computing;
  std::string_view compare_hint;
  std::string_view comparison_failed;
  std::string_view usage_trend_title;
  std::string_view points_suffix;
  std::string_view change_ranking_title;
  std::string_view ranking_column_directory;
  std::string_view ranking_column_old_size;
  std::string_view ranking_column_new_size;
  std::string_view ranking_column_change;
  std::string_view ranking_column_percent;
  std::string_view detail_column_name;
  std::string_view change_detail_hint;
  std::string_view change_deleted;
  std::string_view change_added;
  std::string_view change_details_title;
  std::string_view change_analyzing;
};

// The five records indexed by the Language value (English, Simplified Chinese, Traditional
// Chinese, Japanese, Korean). Each language has a record of its own, even where its texts equal
// another language's.
extern const std::array<const UiTexts*, 5> UI_TEXTS;

// The record of `lang`, static data; any thread.
const UiTexts& ui_texts(Language lang);
