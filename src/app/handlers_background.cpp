// Handlers of settings, tabs, schedule, statistics, advisor, analysis and history.
#include "app/handlers.h"

Task handle(AppState&, Message::AnalyzeFolder&) {
  return Task::none();  // TODO(issue 10)
}

Task handle(AppState&, Message::CopyFolderAnalysis&) {
  return Task::none();  // TODO(issue 10)
}

Task handle(AppState&, Message::CopyChangeAnalysis&) {
  return Task::none();  // TODO(issue 10)
}

Task handle(AppState&, Message::SetTheme&) {
  return Task::none();  // TODO(issue 10)
}

Task handle(AppState&, Message::SetLanguage&) {
  return Task::none();  // TODO(issue 10)
}

Task handle(AppState&, Message::OpenSettings&) {
  return Task::none();  // TODO(issue 10)
}

Task handle(AppState&, Message::CloseSettings&) {
  return Task::none();  // TODO(issue 10)
}

Task handle(AppState&, Message::SetSnapshotFileThreshold&) {
  return Task::none();  // TODO(issue 10)
}

Task handle(AppState&, Message::SaveSettings&) {
  return Task::none();  // TODO(issue 10)
}

Task handle(AppState&, Message::OpenAbout&) {
  return Task::none();  // TODO(issue 10)
}

Task handle(AppState&, Message::CloseAbout&) {
  return Task::none();  // TODO(issue 10)
}

Task handle(AppState&, Message::ToggleAutostart&) {
  return Task::none();  // TODO(issue 10)
}

Task handle(AppState&, Message::ScheduleFolderChanged&) {
  return Task::none();  // TODO(issue 10)
}

Task handle(AppState&, Message::BrowseScheduleFolder&) {
  return Task::none();  // TODO(issue 10)
}

Task handle(AppState&, Message::AddSchedule&) {
  return Task::none();  // TODO(issue 10)
}

Task handle(AppState&, Message::RemoveSchedule&) {
  return Task::none();  // TODO(issue 10)
}

Task handle(AppState&, Message::SetScheduleInterval&) {
  return Task::none();  // TODO(issue 10)
}

Task handle(AppState&, Message::RunScheduleNow&) {
  return Task::none();  // TODO(issue 10)
}

Task handle(AppState&, Message::ShowFiles&) {
  return Task::none();  // TODO(issue 10)
}

Task handle(AppState&, Message::SetFilesSubview&) {
  return Task::none();  // TODO(issue 10)
}

Task handle(AppState&, Message::OpenCategory&) {
  return Task::none();  // TODO(issue 10)
}

Task handle(AppState&, Message::SetCategorySort&) {
  return Task::none();  // TODO(issue 10)
}

Task handle(AppState&, Message::CategorySearchChanged&) {
  return Task::none();  // TODO(issue 10)
}

Task handle(AppState&, Message::SetExtensionChip&) {
  return Task::none();  // TODO(issue 10)
}

Task handle(AppState&, Message::SetMinSize&) {
  return Task::none();  // TODO(issue 10)
}

Task handle(AppState&, Message::SetDetailSort&) {
  return Task::none();  // TODO(issue 10)
}

Task handle(AppState&, Message::CategoryListScrolled&) {
  return Task::none();  // TODO(issue 10)
}

Task handle(AppState&, Message::OpenExtension&) {
  return Task::none();  // TODO(issue 10)
}

Task handle(AppState&, Message::SetExtensionSort&) {
  return Task::none();  // TODO(issue 10)
}

Task handle(AppState&, Message::ExtensionListScrolled&) {
  return Task::none();  // TODO(issue 10)
}

Task handle(AppState&, Message::ShowHistory&) {
  return Task::none();  // TODO(issue 10)
}

Task handle(AppState&, Message::ShowCleanup&) {
  return Task::none();  // TODO(issue 10)
}

Task handle(AppState&, Message::StartAdvisorScan&) {
  return Task::none();  // TODO(issue 10)
}

Task handle(AppState&, Message::SetLargeFileThreshold&) {
  return Task::none();  // TODO(issue 10)
}

Task handle(AppState&, Message::CleanSelected&) {
  return Task::none();  // TODO(issue 10)
}

Task handle(AppState&, Message::SelectSnapshotKey&) {
  return Task::none();  // TODO(issue 10)
}

Task handle(AppState&, Message::ChooseNewerSnapshot&) {
  return Task::none();  // TODO(issue 10)
}

Task handle(AppState&, Message::ChooseOlderSnapshot&) {
  return Task::none();  // TODO(issue 10)
}

Task handle(AppState&, Message::AnalyzeChange&) {
  return Task::none();  // TODO(issue 10)
}

Task handle(AppState&, Message::OpenSnapshotPicker&) {
  return Task::none();  // TODO(issue 10)
}

Task handle(AppState&, Message::SetSnapshotPeriod&) {
  return Task::none();  // TODO(issue 10)
}

Task handle(AppState&, Message::CompareSnapshots&) {
  return Task::none();  // TODO(issue 10)
}

Task handle(AppState&, Message::ExportReport&) {
  return Task::none();  // TODO(issue 10)
}

Task handle(AppState&, Message::SelectChangeFolder&) {
  return Task::none();  // TODO(issue 10)
}

Task handle(AppState&, Message::ChangeRowClicked&) {
  return Task::none();  // TODO(issue 10)
}

Task handle(AppState&, Message::OpenChangeFolder&) {
  return Task::none();  // TODO(issue 10)
}

Task handle(AppState&, Message::ChangeGoUp&) {
  return Task::none();  // TODO(issue 10)
}

Task handle(AppState&, Message::OpenFile&) {
  return Task::none();  // TODO(issue 10)
}

Task handle(AppState&, Message::OpenSnapshotsFolder&) {
  return Task::none();  // TODO(issue 10)
}

Task handle(AppState&, Message::SetPruneThreshold&) {
  return Task::none();  // TODO(issue 10)
}

Task handle(AppState&, Message::PruneSnapshots&) {
  return Task::none();  // TODO(issue 10)
}
