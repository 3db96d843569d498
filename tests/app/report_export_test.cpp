// The export flow through the update function, with the save dialog's answer sent as the
// runtime would send it.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "app/update.h"
#include "export/history_report.h"
#include "support/os_error_text.h"
#include "support/app_fixture.h"
#include "support/temp_tree.h"
#include "snapshot/snapshot_store.h"
#include "utils/atomic_file.h"
#include "utils/paths.h"
#include "utils/text.h"

namespace {

// A state with a loaded comparison, ready to export.
AppState comparison_state(const TempTree& t) {
  AppState s = make_test_state(t, t.root().string());
  s.snapshot_a = DailySnapshot{};
  s.snapshot_a->timestamp = 1709200800;
  s.snapshot_a->total_size = 300;
  s.snapshot_b = DailySnapshot{};
  s.snapshot_b->timestamp = 1709028000;
  s.snapshot_b->total_size = 200;
  SnapshotComparison c;
  c.dir_changes = {change_row("docs", "docs", 100)};
  c.total_delta = 100;
  s.comparison = c;
  s.timeline_key = "c";
  s.trend_labels = {"2024-02-29 18:00", "2024-02-28 18:00", "2024-02-27 18:00"};
  s.trend_sizes = {300, 200};
  s.services.render_report_logo = [] { return std::string("logo"); };
  return s;
}

void settle_export(AppState& s) {
  tick_until(s, [&] { return !s.export_rx.has_value(); });
}

std::string status_text(const AppState& s) { return s.export_status ? s.export_status->text : ""; }

TEST(ReportExport, SavedWritesThePageAndReportsThePath) {
  TempTree t;
  AppState s = comparison_state(t);
  // The dialog opens in the home folder, never in the working folder.
  Task task = update(s, Message::ExportReport{});
  EXPECT_EQ(task, Task(Task::SaveReportFile{"Zorvilane_Report.html", t.root().string()}));
  ASSERT_TRUE(s.export_rx.has_value());
  ASSERT_TRUE(s.export_pending.has_value());
  // Labels and sizes are paired up to the shorter list.
  EXPECT_EQ(s.export_pending->request.trend.size(), 2u);

  // While the dialog is open a second press is ignored.
  EXPECT_TRUE(update(s, Message::ExportReport{}).is_none());

  std::filesystem::path target = t.dir("reports") / "out.html";
  update(s, Message::ReportFileChosen{target.string()});
  EXPECT_FALSE(s.export_pending.has_value());
  settle_export(s);
  EXPECT_EQ(status_text(s), "Exported: " + isolate_path_names(target.string()));
  EXPECT_FALSE(s.export_status->failed);
  auto page = read_whole_file(target);
  ASSERT_TRUE(page.has_value());
  EXPECT_TRUE(page->starts_with("<!DOCTYPE html>\n<html lang=\"en\">"));
  EXPECT_NE(page->find("base64," + base64_encode("logo") + "\""), std::string::npos);
  // No temporary file is left beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(t.root() / "reports"), {}), 1);

  // Once the answer is polled, Export opens the dialog again, in the folder just used.
  EXPECT_EQ(update(s, Message::ExportReport{}),
            Task(Task::SaveReportFile{"Zorvilane_Report.html", (t.root() / "reports").string()}));
}

// A long root's listed key is shortened in file names; the report names the root whole, by
// the scheduled folder the snapshots are of (on Windows a key cannot be read back: "_" stands
// for a separator and for itself).
TEST(ReportExport, ALongRootIsNamedWholeByItsOwnPath) {
  TempTree t;
  AppState s = comparison_state(t);
#ifdef _WIN32
  std::string long_root = "D:\\my_stuff";
  const char* separator = "\\";
#else
  std::string long_root = "/srv/my_stuff";
  const char* separator = "/";
#endif
  for (int i = 0; i < 40; ++i) long_root += separator + ("folder_" + std::to_string(i));
  const std::string long_key = snapshot_key_for_path(long_root);
  ASSERT_NE(snapshot_file_key(long_key), long_key);
  s.schedule.entries.push_back({1, long_root, ScheduleInterval::Hour1, false, std::nullopt});
  s.timeline_key = snapshot_file_key(long_key);
  s.snapshot_a->drive = long_key;
  update(s, Message::ExportReport{});
  ASSERT_TRUE(s.export_pending.has_value());
  EXPECT_EQ(s.export_pending->request.root_path, long_root);
}

TEST(ReportExport, CancelChangesNothing) {
  TempTree t;
  AppState s = comparison_state(t);
  s.export_status = ExportStatus{"Exported: /earlier.html", false, Instant{}};
  update(s, Message::ExportReport{});
  update(s, Message::ReportFileChosen{std::nullopt});
  settle_export(s);
  EXPECT_EQ(status_text(s), "Exported: /earlier.html");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(t.root()), {}), 1);
}

// A failure reads as one: it is marked failed (the status bar shows it as an error) and names
// the file it could not write, and the dialog does not move to that folder.
TEST(ReportExport, FailedWriteNamesTheFileAndKeepsTheOldOne) {
  TempTree t;
  struct Case {
    std::string_view name;
    std::string file;
    std::string reason;
  };
  const Case cases[] = {
      {"read-only target", "locked.html", os_error_shown(EACCES, "Permission denied (os error 13)")},
      {"missing folder", "gone/report.html", missing_folder_error_shown()},
  };
  std::filesystem::path locked = t.file("locked.html");
  ASSERT_TRUE(write_file_atomic(locked, "old"));
  std::filesystem::permissions(locked, std::filesystem::perms::owner_read | std::filesystem::perms::group_read |
                                           std::filesystem::perms::others_read);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AppState s = comparison_state(t);
    update(s, Message::ExportReport{});
    std::filesystem::path target = t.root() / c.file;
    update(s, Message::ReportFileChosen{target.string()});
    settle_export(s);
    ASSERT_TRUE(s.export_status.has_value());
    EXPECT_TRUE(s.export_status->failed);
    EXPECT_EQ(status_text(s), "Export failed: " + isolate_path_names(display_path(target)) + ": " + c.reason);
    EXPECT_EQ(update(s, Message::ExportReport{}),
              Task(Task::SaveReportFile{"Zorvilane_Report.html", t.root().string()}));
  }
  EXPECT_EQ(read_whole_file(locked).value_or(""), "old");
}

TEST(ReportExport, RefusedWithoutAComparison) {
  TempTree t;
  AppState s = comparison_state(t);
  s.comparison.reset();
  EXPECT_TRUE(update(s, Message::ExportReport{}).is_none());
  EXPECT_FALSE(s.export_rx.has_value());
  // A stray answer with no dialog open starts nothing.
  EXPECT_TRUE(update(s, Message::ReportFileChosen{(t.root() / "x.html").string()}).is_none());
  EXPECT_FALSE(s.export_rx.has_value());
}

TEST(ReportExport, LinesInTheUiLanguage) {
  struct Case {
    Language lang;
    std::string file_name;
    std::string saved_prefix;
  };
  const Case cases[] = {
      {Language::English, "Zorvilane_Report.html", "Exported: "},
      {Language::SimplifiedChinese, "Zorvilane对比报告.html", "已导出: "},
      {Language::TraditionalChinese, "Zorvilane對比報告.html", "已导出: "},
      {Language::Japanese, "Zorvilane_レポート.html", "エクスポート完了: "},
      {Language::Korean, "Zorvilane_보고서.html", "내보내기 완료: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file_name);
    TempTree t;
    AppState s = comparison_state(t);
    s.language = c.lang;
    EXPECT_EQ(update(s, Message::ExportReport{}), Task(Task::SaveReportFile{c.file_name, t.root().string()}));
    std::filesystem::path target = t.root() / c.file_name;
    update(s, Message::ReportFileChosen{target.string()});
    settle_export(s);
    EXPECT_EQ(status_text(s), c.saved_prefix + isolate_path_names(target.string()));
  }
}

}  // namespace
