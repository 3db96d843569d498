// The report export in the running window: the save dialog, and the saved page opened in a
// real browser with the network off.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#ifndef _WIN32
#include <QTcpServer>
#endif
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

#include "app/busy_flag.h"
#include "support/os_error_text.h"
#include "test_window_support.h"
#include "ui/main_window.h"
#include "ui/theme/app_icon.h"
#include "ui/theme/theme_colors.h"
#include "utils/atomic_file.h"
#include "utils/text.h"

namespace {

void load_comparison(AppState& s) {
  s.snapshot_a = DailySnapshot{};
  s.snapshot_a->timestamp = 1709200800;
  s.snapshot_a->total_size = 300ull << 20;
  s.snapshot_b = DailySnapshot{};
  s.snapshot_b->timestamp = 1709028000;
  s.snapshot_b->total_size = 200ull << 20;
  SnapshotComparison c;
  DirChange docs = change_row("docs", "docs <&> \"x\"", 80ll << 20);
  docs.old_size = 20ull << 20;
  docs.new_size = 100ull << 20;
  docs.delta_pct = 400.0;
  DirChange old = change_row("docs\\old", "old", -(20ll << 20));
  old.old_size = 20ull << 20;
  old.delta_pct = -100.0;
  c.dir_changes = {docs, old};
  FileChange f;
  f.dir_path = kept_path("docs");
  f.name = "new <1>.bin";
  f.new_size = 80ull << 20;
  f.delta = 80ll << 20;
  c.file_changes = {f};
  c.total_delta = 100ll << 20;
  c.total_delta_pct = 50.0;
  s.comparison = c;
  s.timeline_key = "home_ann";
  s.trend_labels = {"2024-02-29 18:00  –  300.0 MB", "2024-02-28 18:00  –  250.0 MB", "2024-02-27 18:00  –  200.0 MB"};
  s.trend_sizes = {300ull << 20, 250ull << 20, 200ull << 20};
  s.comparison_analysis_cache["docs"] = ServerResponse{"Build output <tmp> & caches.\nSafe to clean.", "m"};
}

// The dialog is built in a queued call after the press's render.
QFileDialog* save_dialog(Runtime& rt) {
  QCoreApplication::sendPostedEvents();
  return rt.window()->findChild<QFileDialog*>("report_save_dialog");
}

// Ticks the runtime until no export is pending.
bool export_settles(Runtime& rt) {
  return process_until([&] {
    rt.post(Message::Tick{});
    rt.drain();
    return !rt.state().export_rx.has_value();
  });
}

TEST(ReportExportWindow, LogoIsTheDrawnIconAs880PixelRgbaPng) {
  std::string png = app_icon_png(880, QColor("#0969da"));
  ASSERT_GT(png.size(), 33u);
  EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  EXPECT_EQ(png.substr(12, 4), "IHDR");
  auto be32 = [&](size_t at) {
    return static_cast<uint32_t>(static_cast<unsigned char>(png[at])) << 24 |
           static_cast<uint32_t>(static_cast<unsigned char>(png[at + 1])) << 16 |
           static_cast<uint32_t>(static_cast<unsigned char>(png[at + 2])) << 8 |
           static_cast<uint32_t>(static_cast<unsigned char>(png[at + 3]));
  };
  EXPECT_EQ(be32(16), 880u);
  EXPECT_EQ(be32(20), 880u);
  EXPECT_EQ(png[24], 8);  // bits per channel
  EXPECT_EQ(png[25], 6);  // colour type: RGB with alpha
}

TEST(ReportExportWindow, SaveDialogIsNonModalAndProposesTheName) {
  TempTree t;
  auto rt = make_runtime(t, t.root().string());
  load_comparison(rt->state_for_tests());
  rt->state_for_tests().language = Language::Korean;
  rt->post(Message::ExportReport{});
  rt->drain();
  QFileDialog* dialog = save_dialog(*rt);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
  EXPECT_EQ(dialog->nameFilters(), QStringList{"HTML (*.html)"});
  EXPECT_EQ(dialog->defaultSuffix(), "html");
  EXPECT_FALSE(dialog->isModal());
  EXPECT_EQ(dialog->windowModality(), Qt::NonModal);
  ASSERT_FALSE(dialog->selectedFiles().isEmpty());
  EXPECT_TRUE(dialog->selectedFiles().first().endsWith("Zorvilane_보고서.html"));

  // A second press while the dialog is open opens no second dialog.
  rt->post(Message::ExportReport{});
  rt->drain();
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(rt->window()->findChildren<QFileDialog*>().size(), 1);

  QPointer<QFileDialog> kept = dialog;
  dialog->reject();
  EXPECT_TRUE(export_settles(*rt));
  EXPECT_FALSE(rt->state().export_status.has_value());

  // The next export shows the same dialog again, with this export's name and folder.
  rt->state_for_tests().language = Language::English;
  rt->state_for_tests().report_folder = t.dir("reports").string();
  rt->post(Message::ExportReport{});
  rt->drain();
  QFileDialog* again = save_dialog(*rt);
  ASSERT_TRUE(kept);
  ASSERT_EQ(again, kept.data());
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_EQ(dialog->directory().absolutePath(), QDir(QString::fromStdString(t.dir("reports").string())).absolutePath());
  ASSERT_FALSE(dialog->selectedFiles().isEmpty());
  EXPECT_TRUE(dialog->selectedFiles().first().endsWith("Zorvilane_Report.html"));
  dialog->reject();
  EXPECT_TRUE(export_settles(*rt));
}

// The status bar's label whose text contains `part`, if one is shown.
QLabel* status_label(Runtime& rt, const QString& part) {
  for (auto* l : rt.window()->findChild<QWidget*>("status_bar")->findChildren<QLabel*>()) {
    if (l->isVisible() && l->text().contains(part)) return l;
  }
  return nullptr;
}

// A file that cannot be written: the export line names it and reads as an error, not as a
// success; the dialog opened in the home folder, not the working folder.
TEST(ReportExportWindow, AFailedExportReadsAsAnErrorAndNamesTheFile) {
  TempTree t;
  auto rt = make_runtime(t, t.root().string());
  rt->start(/*hidden=*/true);
  load_comparison(rt->state_for_tests());
  rt->post(Message::ExportReport{});
  rt->drain();
  QFileDialog* dialog = save_dialog(*rt);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->directory().absolutePath(), QDir(QString::fromStdString(t.root().string())).absolutePath());
  QString target = QString::fromStdString((t.root() / "missing" / "report.html").string());
  dialog->selectFile(target);
  static_cast<QDialog*>(dialog)->accept();
  ASSERT_TRUE(export_settles(*rt));
  rt->drain();

  QLabel* line = status_label(*rt, QStringLiteral("Export failed"));
  ASSERT_NE(line, nullptr);
  EXPECT_TRUE(line->text().startsWith(QStringLiteral("⚠ Export failed: "))) << line->text().toStdString();
  EXPECT_FALSE(line->text().contains(QStringLiteral("📊")));
  EXPECT_TRUE(line->text().contains(QStringLiteral("report.html"))) << "the line names the file";
  EXPECT_TRUE(line->text().endsWith(
      QString::fromStdString(": " + missing_folder_error_shown())));
  ThemeColors colors = ThemeColors::for_theme(rt->state().light_theme);
  EXPECT_TRUE(line->styleSheet().contains(colors[ThemeColors::DANGER].name(QColor::HexArgb))) << line->styleSheet().toStdString();

  // A saved report reads as a success again, and the next dialog opens where it was saved.
  QTemporaryDir work;
  rt->post(Message::ExportReport{});
  rt->drain();
  dialog = save_dialog(*rt);
  ASSERT_NE(dialog, nullptr);
  dialog->selectFile(work.filePath("report.html"));
  static_cast<QDialog*>(dialog)->accept();
  ASSERT_TRUE(export_settles(*rt));
  rt->drain();
  line = status_label(*rt, QStringLiteral("Exported"));
  ASSERT_NE(line, nullptr);
  EXPECT_TRUE(line->text().startsWith(QStringLiteral("📊 Exported: ")));
  EXPECT_TRUE(line->styleSheet().contains(colors[ThemeColors::SUCCESS].name(QColor::HexArgb)));
  rt->post(Message::ExportReport{});
  rt->drain();
  dialog = save_dialog(*rt);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->directory().absolutePath(), QDir(work.path()).absolutePath());
  dialog->reject();
  EXPECT_TRUE(export_settles(*rt));
}

// The saved page is opened in the host's Chromium: a Linux program (no network module in the
// Windows build of Qt either).
#ifndef _WIN32
// What one headless browser run saw.
struct BrowserRun {
  bool finished = false;
  QString dom;
  QStringList console;        // console lines of the page
  QStringList page_requests;  // network requests the page made
};

std::optional<QString> find_chromium() {
  for (const char* name : {"chromium", "chromium-browser"}) {
    QString path = QStandardPaths::findExecutable(name);
    if (!path.isEmpty()) return path;
  }
  return std::nullopt;
}

// Network requests of the page: those the net log files under the file:// page's key. The
// browser's own background requests carry other keys.
QStringList page_requests_in(const QString& net_log) {
  QStringList out;
  auto text = read_whole_file(net_log.toStdString());
  if (!text) return {"(no net log)"};
  nlohmann::json log = nlohmann::json::parse(*text, nullptr, false);
  if (log.is_discarded()) return {"(unreadable net log)"};
  int start_job = log["constants"]["logEventTypes"].value("URL_REQUEST_START_JOB", -1);
  for (const auto& e : log["events"]) {
    if (e.value("type", -2) != start_job || !e.contains("params")) continue;
    const auto& p = e["params"];
    std::string key = p.value("network_isolation_key", "");
    if (key.find("file://") != std::string::npos) out << QString::fromStdString(p.value("url", "?"));
  }
  return out;
}

// Opens `page` in headless Chromium with a fresh profile; every host name resolves to nothing
// and every proxied request goes to a closed loopback port, so nothing leaves the machine.
BrowserRun open_in_browser(const QString& chromium, const QString& page, const QString& work) {
  QTcpServer closed;
  closed.listen(QHostAddress::LocalHost);
  quint16 dead_port = closed.serverPort();
  closed.close();
  QString net_log = work + "/net.json";
  QProcess p;
  p.start(chromium, {"--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
                     "--disable-background-networking", "--disable-component-update", "--disable-sync",
                     "--user-data-dir=" + work + "/profile", QString("--proxy-server=http://127.0.0.1:%1").arg(dead_port),
                     "--host-resolver-rules=MAP * ~NOTFOUND", "--log-net-log=" + net_log,
                     "--enable-logging=stderr", "--v=0", "--dump-dom", QUrl::fromLocalFile(page).toString()});
  BrowserRun run;
  run.finished = p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit;
  if (!run.finished) p.kill();
  run.dom = QString::fromUtf8(p.readAllStandardOutput());
  for (const QString& line : QString::fromUtf8(p.readAllStandardError()).split('\n')) {
    if (line.contains(":CONSOLE")) run.console << line;
  }
  run.page_requests = page_requests_in(net_log);
  return run;
}

TEST(ReportExportWindow, SavedReportRendersOfflineInChromium) {
  auto chromium = find_chromium();
  if (!chromium) GTEST_SKIP() << "chromium is not installed (scripts/setup.sh installs it)";
  TempTree t;
  QTemporaryDir work;
  ASSERT_TRUE(work.isValid());
  auto rt = make_runtime(t, t.root().string());
  load_comparison(rt->state_for_tests());
  rt->post(Message::ExportReport{});
  rt->drain();
  QFileDialog* dialog = save_dialog(*rt);
  ASSERT_NE(dialog, nullptr);
  QString target = work.filePath("report");  // the dialog adds the suffix
  dialog->selectFile(target);
  static_cast<QDialog*>(dialog)->accept();  // QFileDialog::accept is protected
  ASSERT_TRUE(export_settles(*rt));
  ASSERT_TRUE(rt->state().export_status.has_value());
  EXPECT_EQ(rt->state().export_status->text, "Exported: " + isolate_path_names((target + ".html").toStdString()));

  BrowserRun run = open_in_browser(*chromium, target + ".html", work.path());
  ASSERT_TRUE(run.finished);
  EXPECT_TRUE(run.console.isEmpty()) << run.console.join('\n').toStdString();
  EXPECT_TRUE(run.page_requests.isEmpty()) << run.page_requests.join('\n').toStdString();
  EXPECT_TRUE(run.dom.contains("<h1>Zorvilane History Report</h1>"));
  EXPECT_TRUE(run.dom.contains("docs &lt;&amp;&gt; \"x\""));
  EXPECT_TRUE(run.dom.contains("<polyline"));
  EXPECT_TRUE(run.dom.contains("class=\"file-mini-table\""));
  EXPECT_TRUE(run.dom.contains("src=\"data:image/png;base64,iVBORw0KGgo"));

  // ZORVILANE_REPORT_SHOT=dir keeps a picture of the page there, for a person to look at.
  if (const char* shot_dir = std::getenv("ZORVILANE_REPORT_SHOT")) {
    QProcess shot;
    shot.start(*chromium, {"--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
                           "--user-data-dir=" + work.path() + "/shot-profile", "--host-resolver-rules=MAP * ~NOTFOUND",
                           "--hide-scrollbars", "--window-size=1280,1500",
                           QString("--screenshot=%1/report.png").arg(shot_dir), QUrl::fromLocalFile(target + ".html").toString()});
    shot.waitForFinished(120000);
  }

  // The same checks catch a page that does load something or logs an error.
  QString bad = work.filePath("bad.html");
  ASSERT_TRUE(write_file_atomic(bad.toStdString(),
                                "<!DOCTYPE html><img src=\"http://example.invalid/x.png\">"
                                "<script>console.error('boom')</script>"));
  QTemporaryDir work2;
  BrowserRun control = open_in_browser(*chromium, bad, work2.path());
  ASSERT_TRUE(control.finished);
  EXPECT_FALSE(control.console.isEmpty());
  EXPECT_FALSE(control.page_requests.isEmpty());
}

#endif

}  // namespace
