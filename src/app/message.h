// Every change the user, the window or the tick can ask of the application state.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/view_types.h"
#include "file_ops/item_selection.h"
#include "settings/config.h"
#include "settings/language.h"
#include "snapshot/snapshot_period.h"
#include "stats/cleanup_item.h"
#include "stats/file_category.h"
#include "stats/stats_sort.h"
#include "utils/item_path.h"

using Path = std::filesystem::path;

// The items a delete confirmation acts on: taken from the selection when the dialog opens, and
// not following later selection changes. The few it names are made once, as it opens.
struct ConfirmedItems {
  ItemSelection items;
  std::vector<ItemPath> named;  // the first NAMED_ITEMS in path order

  static constexpr size_t NAMED_ITEMS = 5;
  ConfirmedItems() = default;
  ConfirmedItems(ItemSelection picked) : items(std::move(picked)), named(items.first(NAMED_ITEMS)) {}  // NOLINT
  // With the first NAMED_ITEMS made already (`ItemSelection::first_and_roots`).
  ConfirmedItems(ItemSelection picked, std::vector<ItemPath> first) : items(std::move(picked)), named(std::move(first)) {}
  bool operator==(const ConfirmedItems& other) const { return items == other.items; }
};

// The modal dialog shown over the window.
struct ModalDialog {
  struct RecycleConfirm : ConfirmedItems {
    using ConfirmedItems::ConfirmedItems;
    bool operator==(const RecycleConfirm&) const = default;
  };
  struct PermanentDeleteConfirm : ConfirmedItems {
    using ConfirmedItems::ConfirmedItems;
    bool operator==(const PermanentDeleteConfirm&) const = default;
  };
  struct ExitConfirm {
    bool operator==(const ExitConfirm&) const = default;
  };
  // What the clean run will take when confirmed: the selected indices, the paths they held
  // when the dialog opened, and their number and total size as the dialog names them.
  struct CleanConfirm {
    uint64_t total_size = 0;
    uint64_t item_count = 0;
    CleanupSelection selection{};
    std::vector<Path> paths{};
    bool operator==(const CleanConfirm&) const = default;
  };

  std::variant<RecycleConfirm, PermanentDeleteConfirm, ExitConfirm, CleanConfirm> kind;
  bool operator==(const ModalDialog&) const = default;
};

// Context-menu commands carried by Message::ContextMenuAction.
inline constexpr uint8_t MENU_SHOW_IN_EXPLORER = 7;
inline constexpr uint8_t MENU_REMOVE_FAVORITE = 9;

// Modifier bits of Message::ModifiersChanged.
inline constexpr uint32_t MOD_SHIFT = 0x4;
inline constexpr uint32_t MOD_CTRL = 0x20;

struct Message {
  // Path bar.
  struct StartPathEdit {};
  struct PathInputFocusChanged { bool focused = false; };
  struct PathInputChanged { std::string text; };
  struct SubmitPath {};
  // Navigation and scan.
  struct NavigateTo { Path path; };
  struct GoUp {};
  struct Refresh {};
  struct CancelScan {};
  // Selection and sorting.
  // A row by the text of its path: a click on a deep row builds no path object.
  struct RowClicked { ItemPath path; };
  // A double-click or Enter on a row, by the text of its path: a folder the tree holds is found
  // by it, so a deep one costs no path object.
  struct OpenItem { ItemPath path; };
  struct SortByName {};
  struct SortBySize {};
  struct SortByModified {};
  struct SortByFiles {};
  struct SortByDirs {};
  // Clipboard, delete, rename and context menu.
  struct CopySelection {};
  struct CutSelection {};
  struct PasteHere {};
  struct DeleteSelection {};
  struct DeleteSelectionPermanently {};
  struct StartRename { Path path; std::string name; };
  struct RenameInputChanged { std::string text; };
  struct ConfirmRename {};
  struct CancelRename {};
  struct ShowContextMenu { ItemPath path; };
  struct CloseContextMenu {};
  struct ContextMenuAction { uint8_t command = 0; };
  // Dialogs and favourites.
  struct ShowDialog { ModalDialog dialog; };
  struct ConfirmDialog {};
  struct CloseDialog {};
  struct AddFavorite { Path path; };
  struct RemoveFavorite { size_t index = 0; };
  struct StartFavoriteRename { size_t index = 0; };
  struct FavoriteNameChanged { std::string text; };
  struct ConfirmFavoriteRename {};
  struct CancelFavoriteRename {};
  struct OpenFavorite { size_t index = 0; };
  // Analysis answers.
  struct AnalyzeFolder {};
  struct CopyFolderAnalysis { std::string text; };
  struct CopyChangeAnalysis { std::string text; };
  // Appearance, Settings, About and schedule.
  struct SetTheme { ThemeChoice theme = ThemeChoice::Dark; };
  struct SetLanguage { Language language = Language::English; };
  struct OpenSettings {};
  struct CloseSettings {};
  struct SetSnapshotFileThreshold { uint32_t mb = 0; };
  struct SaveSettings {};
  struct OpenAbout {};
  struct CloseAbout {};
  struct ToggleAutostart {};
  struct ScheduleFolderChanged { std::string text; };
  struct BrowseScheduleFolder {};
  struct AddSchedule {};
  struct RemoveSchedule { uint64_t id = 0; };
  struct SetScheduleInterval { uint64_t id = 0; ScheduleInterval interval = ScheduleInterval::Disabled; };
  struct RunScheduleNow { uint64_t id = 0; };
  // The runtime's answer to Task::PickFolder: the folder as text (lossy UTF-8), or none.
  struct FolderPicked { FolderPickPurpose purpose = FolderPickPurpose::ScheduleFolder; std::optional<std::string> path; };
  // Files tab, statistics, tabs and advisor.
  struct ShowFiles {};
  struct SetFilesSubview { FilesSubview subview = FilesSubview::Explorer; };
  struct OpenCategory { FileCategory category{}; };
  struct SetCategorySort { StatsSort sort = StatsSort::Size; };
  struct CategorySearchChanged { std::string text; };
  struct SetExtensionChip { std::optional<std::string> extension; };
  struct SetMinSize { uint64_t mb = 0; };
  struct SetDetailSort { DetailSort sort = DetailSort::Size; };
  struct CategoryListScrolled { float y = 0; };
  struct OpenExtension { std::optional<std::string> extension; };
  struct SetExtensionSort { StatsSort sort = StatsSort::Size; };
  struct ExtensionListScrolled { float y = 0; };
  struct ShowHistory {};
  struct ShowCleanup {};
  struct StartAdvisorScan {};
  struct SetLargeFileThreshold { uint64_t mb = 0; };
  struct CleanSelected {};
  struct SelectCleanupItemForAnalysis { size_t index = 0; };
  struct AnalyzeCleanupItem {};
  struct ToggleCleanupItem { size_t index = 0; };
  struct ToggleCleanupCategory { uint8_t category = 0; };
  struct SetAdvisorCategory { uint8_t category = 8; };
  struct RevealInExplorer { std::string path; };
  // History, comparison and snapshot settings.
  struct SelectSnapshotKey { std::string key; };
  struct ChooseNewerSnapshot { size_t index = 0; };
  struct ChooseOlderSnapshot { size_t index = 0; };
  struct AnalyzeChange {};
  struct OpenSnapshotPicker { uint8_t which = 0; };
  struct SetSnapshotPeriod { SnapshotPeriod period = SnapshotPeriod::All; };
  struct CompareSnapshots {};
  struct ExportReport {};
  // The runtime's answer to Task::SaveReportFile: the chosen file's path bytes, or none.
  struct ReportFileChosen { std::optional<std::string> path; };
  struct SelectChangeFolder { std::string path; };
  struct ChangeRowClicked { ChangeRowKey row; };
  struct OpenChangeFolder { std::string path; };
  struct ChangeGoUp {};
  struct OpenFile { std::string path; };
  struct OpenSnapshotsFolder {};
  struct SetPruneThreshold { uint64_t mb = 0; };
  struct PruneSnapshots {};
  struct PickSnapshotFolder {};
  // Window, keys, panes and list.
  struct ShowWindow {};
  struct WindowCloseRequested {};
  struct RequestExit {};
  struct ModifiersChanged { uint32_t modifiers = 0; };
  struct RenameSelected {};
  struct OpenSelected {};
  struct Escape {};
  struct StartDividerDrag { Divider divider = Divider::None; };
  struct DividerDragged { float x = 0; };
  struct EndDividerDrag {};
  struct FileListScrolled { float y = 0; };
  struct WindowResized { float width = 0; float height = 0; };
  struct Tick {};
  struct OpenExternal { std::string target; };
  struct CheckPathInputFocus {};

  using Variant = std::variant<
      StartPathEdit, PathInputFocusChanged, PathInputChanged, SubmitPath,
      NavigateTo, GoUp, Refresh, CancelScan,
      RowClicked, OpenItem, SortByName, SortBySize, SortByModified, SortByFiles, SortByDirs,
      CopySelection, CutSelection, PasteHere, DeleteSelection, DeleteSelectionPermanently,
      StartRename, RenameInputChanged, ConfirmRename, CancelRename, ShowContextMenu,
      CloseContextMenu, ContextMenuAction,
      ShowDialog, ConfirmDialog, CloseDialog, AddFavorite, RemoveFavorite, StartFavoriteRename,
      FavoriteNameChanged, ConfirmFavoriteRename, CancelFavoriteRename, OpenFavorite,
      AnalyzeFolder, CopyFolderAnalysis, CopyChangeAnalysis,
      SetTheme, SetLanguage, OpenSettings, CloseSettings, SetSnapshotFileThreshold, SaveSettings,
      OpenAbout, CloseAbout, ToggleAutostart, ScheduleFolderChanged, BrowseScheduleFolder,
      AddSchedule, RemoveSchedule, SetScheduleInterval, RunScheduleNow, FolderPicked,
      ShowFiles, SetFilesSubview, OpenCategory, SetCategorySort, CategorySearchChanged,
      SetExtensionChip, SetMinSize, SetDetailSort, CategoryListScrolled, OpenExtension,
      SetExtensionSort, ExtensionListScrolled, ShowHistory, ShowCleanup, StartAdvisorScan,
      SetLargeFileThreshold, CleanSelected, SelectCleanupItemForAnalysis, AnalyzeCleanupItem,
      ToggleCleanupItem, ToggleCleanupCategory, SetAdvisorCategory, RevealInExplorer,
      SelectSnapshotKey, ChooseNewerSnapshot, ChooseOlderSnapshot, AnalyzeChange,
      OpenSnapshotPicker, SetSnapshotPeriod, CompareSnapshots, ExportReport, ReportFileChosen, SelectChangeFolder,
      ChangeRowClicked, OpenChangeFolder, ChangeGoUp, OpenFile, OpenSnapshotsFolder,
      SetPruneThreshold, PruneSnapshots, PickSnapshotFolder,
      ShowWindow, WindowCloseRequested, RequestExit, ModifiersChanged, RenameSelected,
      OpenSelected, Escape, StartDividerDrag, DividerDragged, EndDividerDrag, FileListScrolled,
      WindowResized, Tick, OpenExternal, CheckPathInputFocus>;

  Variant value;

  Message() = default;
  template <class T>
    requires(!std::is_same_v<std::decay_t<T>, Message>)
  Message(T m) : value(std::move(m)) {}  // NOLINT: a message is any of its kinds
};
