// One handler per message; the update function dispatches to them. A message without a
// handler here fails to compile, so none can be forgotten. UI thread only. Each group is
// defined in the file it names, beside the state it changes.
#pragma once

#include "app/app_state.h"

// Path bar, selection, clipboard, rename, context menu, dialogs, favourites: handlers_files.cpp.
Task handle(AppState& s, Message::StartPathEdit& m);
// Each handler takes its message by non-const reference so it can move strings and paths out of it
// instead of copying them. It returns a Task for the update loop to run: usually Task::none(),
// sometimes a clipboard write or a folder picker, and sometimes whatever update returns for a
// follow-up message it dispatches itself.
Task handle(AppState& s, Message::PathInputFocusChanged& m);
Task handle(AppState& s, Message::PathInputChanged& m);
Task handle(AppState& s, Message::SubmitPath& m);
Task handle(AppState& s, Message::RowClicked& m);
Task handle(AppState& s, Message::OpenItem& m);
Task handle(AppState& s, Message::CopySelection& m);
Task handle(AppState& s, Message::CutSelection& m);
// Paste, recycle and permanent delete each start at most one file operation at a time; while one
// is pending, a new request does nothing.
Task handle(AppState& s, Message::PasteHere& m);
Task handle(AppState& s, Message::DeleteSelection& m);
Task handle(AppState& s, Message::DeleteSelectionPermanently& m);
Task handle(AppState& s, Message::StartRename& m);
Task handle(AppState& s, Message::RenameInputChanged& m);
Task handle(AppState& s, Message::ConfirmRename& m);
Task handle(AppState& s, Message::CancelRename& m);
Task handle(AppState& s, Message::ShowContextMenu& m);
Task handle(AppState& s, Message::CloseContextMenu& m);
Task handle(AppState& s, Message::ContextMenuAction& m);
Task handle(AppState& s, Message::ShowDialog& m);
Task handle(AppState& s, Message::ConfirmDialog& m);
Task handle(AppState& s, Message::CloseDialog& m);
Task handle(AppState& s, Message::AddFavorite& m);
Task handle(AppState& s, Message::RemoveFavorite& m);
Task handle(AppState& s, Message::StartFavoriteRename& m);
Task handle(AppState& s, Message::FavoriteNameChanged& m);
Task handle(AppState& s, Message::ConfirmFavoriteRename& m);
Task handle(AppState& s, Message::CancelFavoriteRename& m);
Task handle(AppState& s, Message::OpenFavorite& m);

// Navigation, scanning, sorting and the Tick: handlers_navigation.cpp.
Task handle(AppState& s, Message::NavigateTo& m);
Task handle(AppState& s, Message::GoUp& m);
Task handle(AppState& s, Message::Refresh& m);
Task handle(AppState& s, Message::CancelScan& m);
Task handle(AppState& s, Message::SortByName& m);
Task handle(AppState& s, Message::SortBySize& m);
Task handle(AppState& s, Message::SortByModified& m);
Task handle(AppState& s, Message::SortByFiles& m);
Task handle(AppState& s, Message::SortByDirs& m);
// Handlers that open a channel or put up a status notice, such as PickSnapshotFolder and
// PruneSnapshots, call set_busy. The Tick cycle is the only code that clears BUSY_FLAG, so until
// it does, it keeps looking for their results every TICK_INTERVAL_MS.
Task handle(AppState& s, Message::Tick& m);
Task handle(AppState& s, Message::CheckPathInputFocus& m);

// The window, keys, pane dividers and list scrolling: handlers_window.cpp.
Task handle(AppState& s, Message::ShowWindow& m);
Task handle(AppState& s, Message::WindowCloseRequested& m);
Task handle(AppState& s, Message::RequestExit& m);
Task handle(AppState& s, Message::OpenExternal& m);
Task handle(AppState& s, Message::ModifiersChanged& m);
Task handle(AppState& s, Message::RenameSelected& m);
Task handle(AppState& s, Message::OpenSelected& m);
Task handle(AppState& s, Message::Escape& m);
// The category and extension list scroll handlers record an offset only when the first visible 56
// px row changes, so scrolling within a row does not rebuild the views.
Task handle(AppState& s, Message::FileListScrolled& m);
Task handle(AppState& s, Message::WindowResized& m);
Task handle(AppState& s, Message::StartDividerDrag& m);
Task handle(AppState& s, Message::DividerDragged& m);
Task handle(AppState& s, Message::EndDividerDrag& m);

// The Files tab's subviews and their statistics: stats_requests.cpp.
Task handle(AppState& s, Message::ShowFiles& m);
Task handle(AppState& s, Message::SetFilesSubview& m);
Task handle(AppState& s, Message::OpenCategory& m);
Task handle(AppState& s, Message::SetCategorySort& m);
Task handle(AppState& s, Message::CategorySearchChanged& m);
Task handle(AppState& s, Message::SetExtensionChip& m);
Task handle(AppState& s, Message::SetMinSize& m);
Task handle(AppState& s, Message::SetDetailSort& m);
Task handle(AppState& s, Message::CategoryListScrolled& m);
Task handle(AppState& s, Message::OpenExtension& m);
Task handle(AppState& s, Message::SetExtensionSort& m);
Task handle(AppState& s, Message::ExtensionListScrolled& m);

// The History tab, its pickers, its change details and the snapshot folder: history.cpp.
Task handle(AppState& s, Message::ShowHistory& m);
Task handle(AppState& s, Message::SelectSnapshotKey& m);
Task handle(AppState& s, Message::ChooseNewerSnapshot& m);
Task handle(AppState& s, Message::ChooseOlderSnapshot& m);
Task handle(AppState& s, Message::OpenSnapshotPicker& m);
Task handle(AppState& s, Message::SetSnapshotPeriod& m);
Task handle(AppState& s, Message::CompareSnapshots& m);
Task handle(AppState& s, Message::SelectChangeFolder& m);
// The click handler pairs each click with the previous one. A double click on a folder row
// dispatches OpenChangeFolder through update. A double click on a file row only selects it.
Task handle(AppState& s, Message::ChangeRowClicked& m);
Task handle(AppState& s, Message::OpenChangeFolder& m);
Task handle(AppState& s, Message::ChangeGoUp& m);
Task handle(AppState& s, Message::OpenFile& m);
// PickSnapshotFolder must come before FolderPicked for the snapshot purpose. It opens the channel
// whose sender FolderPicked uses once and then drops.
Task handle(AppState& s, Message::PickSnapshotFolder& m);
// FolderPicked serves two pickers, told apart by purpose. A schedule folder goes straight into the
// schedule input. A snapshot folder, or nullopt when the pick was cancelled, is sent through the
// pending channel.
Task handle(AppState& s, Message::FolderPicked& m);

// The report export: report_export.cpp.
Task handle(AppState& s, Message::ExportReport& m);
Task handle(AppState& s, Message::ReportFileChosen& m);

// Analysis requests and copies of their answers: analysis_requests.cpp.
Task handle(AppState& s, Message::AnalyzeFolder& m);
Task handle(AppState& s, Message::CopyFolderAnalysis& m);
Task handle(AppState& s, Message::CopyChangeAnalysis& m);
Task handle(AppState& s, Message::AnalyzeChange& m);
Task handle(AppState& s, Message::AnalyzeCleanupItem& m);

// The Clean-up tab: advisor_state.cpp.
Task handle(AppState& s, Message::ShowCleanup& m);
Task handle(AppState& s, Message::StartAdvisorScan& m);
Task handle(AppState& s, Message::SetLargeFileThreshold& m);
// CleanSelected does not clean anything. It only builds a confirmation dialog from the in-range
// selected items.
Task handle(AppState& s, Message::CleanSelected& m);
Task handle(AppState& s, Message::ToggleCleanupItem& m);
Task handle(AppState& s, Message::ToggleCleanupCategory& m);
Task handle(AppState& s, Message::SetAdvisorCategory& m);
Task handle(AppState& s, Message::RevealInExplorer& m);
Task handle(AppState& s, Message::SelectCleanupItemForAnalysis& m);

// Scheduled scans: scheduled_scans.cpp.
Task handle(AppState& s, Message::ScheduleFolderChanged& m);
Task handle(AppState& s, Message::BrowseScheduleFolder& m);
Task handle(AppState& s, Message::AddSchedule& m);
Task handle(AppState& s, Message::RemoveSchedule& m);
Task handle(AppState& s, Message::SetScheduleInterval& m);
Task handle(AppState& s, Message::RunScheduleNow& m);

// The Settings dialog and the About box: settings_state.cpp.
Task handle(AppState& s, Message::SetTheme& m);
Task handle(AppState& s, Message::SetLanguage& m);
Task handle(AppState& s, Message::OpenSettings& m);
Task handle(AppState& s, Message::CloseSettings& m);
Task handle(AppState& s, Message::SetSnapshotFileThreshold& m);
// Each setting is saved when it changes, so SaveSettings only closes the dialog, the same as
// CloseSettings.
Task handle(AppState& s, Message::SaveSettings& m);
Task handle(AppState& s, Message::OpenAbout& m);
Task handle(AppState& s, Message::CloseAbout& m);
// The autostart toggle first asks the system service. If that fails, the check mark and the saved
// schedule stay as they were and the error is shown.
Task handle(AppState& s, Message::ToggleAutostart& m);
Task handle(AppState& s, Message::OpenSnapshotsFolder& m);
Task handle(AppState& s, Message::SetPruneThreshold& m);
// Pruning runs synchronously on the UI thread, then recomputes the storage size and posts a notice
// naming how many snapshots were removed.
Task handle(AppState& s, Message::PruneSnapshots& m);
