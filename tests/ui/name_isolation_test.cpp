// Names holding direction controls, line breaks and invisible characters, in every view of the
// window that shows names: each such character is painted in its visible form ("<U+202E>"), so
// that a name reads as it is stored, on one line, and a name inside a longer text is painted
// inside an isolate, so that it cannot reorder the text painted around it. What the user acts
// on is still the stored name.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QTest>
#include <QTextLayout>
#include <QTextItem>
#include <gtest/gtest.h>

#include <fstream>

#include "support/wine.h"
#include "test_window_support.h"
#include "file_ops/fake_file_system_ops.h"
#include "file_ops/file_operations.h"
#include "snapshot/snapshot_store.h"
#include "ui/main_window.h"
#include "utils/path_text.h"
#include "utils/text.h"

namespace {

namespace fs = std::filesystem;

constexpr char16_t ISOLATE = 0x2068;  // FIRST STRONG ISOLATE
constexpr char16_t POP_ISOLATE = 0x2069;

// Characters a name may hold that draw as nothing or break the line: every direction control,
// a sample of the others, and the controls below U+0020 where a name can hold them.
constexpr char16_t CONTROLS[] = {0x061C, 0x200E, 0x200F, 0x202A, 0x202B, 0x202C, 0x202D, 0x202E, 0x2066,
                                 0x2067, 0x2068, 0x2069, 0x00AD, 0x200B, 0x2028, 0x2029, 0x2060, 0x3164,
                                 0xFEFF,
#ifndef _WIN32
                                 0x0009, 0x000A, 0x000D,
#endif
};


// "<U+202E>" for U+202E.
QString visible_form(char16_t control) {
  return QStringLiteral("<U+%1>").arg(QString::number(control, 16).toUpper().rightJustified(4, QLatin1Char('0')));
}

// A paint engine that keeps the text of every item drawn, in drawing order, and draws nothing.
class TextRecordingEngine : public QPaintEngine {
 public:
  TextRecordingEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}
  bool begin(QPaintDevice*) override { return true; }
  bool end() override { return true; }
  void updateState(const QPaintEngineState&) override {}
  void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
  void drawPath(const QPainterPath&) override {}
  void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
  void drawTextItem(const QPointF&, const QTextItem& item) override { text += item.text(); }
  Type type() const override { return QPaintEngine::User; }

  QString text;
};

class TextRecorder : public QPaintDevice {
 public:
  QPaintEngine* paintEngine() const override { return &m_engine; }
  const QString& text() const { return m_engine.text; }

 protected:
  int metric(PaintDeviceMetric m) const override {
    switch (m) {
      case PdmWidth: return 2000;
      case PdmHeight: return 2000;
      case PdmDpiX:
      case PdmDpiY:
      case PdmPhysicalDpiX:
      case PdmPhysicalDpiY: return 96;
      case PdmDepth: return 32;
      case PdmDevicePixelRatio: return 1;
      case PdmDevicePixelRatioScaled: return static_cast<int>(QPaintDevice::devicePixelRatioFScale());
      default: return 0;
    }
  }

 private:
  mutable TextRecordingEngine m_engine;
};

// What `widget` paints, all its children included, as one text.
QString painted_text(QWidget* widget) {
  TextRecorder recorder;
  widget->render(&recorder);
  return recorder.text();
}

// What `text` shows of names: how many controls it holds in their visible form (counted by its
// start "<U+", which a name cut with "…" at its end still shows), how many of those lie outside
// every isolate, and how many controls are left raw (the isolate marks themselves aside, which
// the views put around names).
struct Shown {
  int visible = 0;
  int loose = 0;
  int raw = 0;
};
Shown shown_in(const QString& text) {
  Shown o;
  int depth = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    QChar c = text[i];
    if (c == QChar(ISOLATE)) ++depth;
    else if (c == QChar(POP_ISOLATE)) depth = std::max(0, depth - 1);
    else if (std::find(std::begin(CONTROLS), std::end(CONTROLS), c.unicode()) != std::end(CONTROLS)) ++o.raw;
    if (QStringView(text).sliced(i).startsWith(QStringLiteral("<U+"))) {
      ++o.visible;
      if (depth == 0) ++o.loose;
    }
  }
  return o;
}

// Whether `pieces`, in their order in `text`, are laid out from left to right in one line of
// `font`: a control that reached the layout would reverse the text after it.
bool reads_left_to_right(const QString& text, const QFont& font, const QStringList& pieces) {
  QTextLayout layout(text, font);
  layout.beginLayout();
  QTextLine line = layout.createLine();
  line.setLineWidth(100000);
  layout.endLayout();
  qreal last = -1;
  qsizetype from = 0;
  for (const QString& piece : pieces) {
    qsizetype at = text.indexOf(piece, from);
    if (at < 0) return false;
    qreal x = line.cursorToX(static_cast<int>(at));
    if (x <= last) return false;
    last = x;
    from = at + piece.size();
  }
  return true;
}

// Whether isolation matters where a name is shown: in a longer text it does; alone in its own
// label or input it has nothing to reorder.
enum class Isolation { Required, NotNeeded };

class NameIsolation : public LiveWindow {
 protected:
  void SetUp() override {
    // "invoice<RLO>gpj.exe" reads as "invoiceexe.jpg"; the folder's and the extension's
    // names carry an override too, each with a zero width space, and the folder's a line
    // separator (a favourite's name may hold no line feed).
    folder = t.dir("data/evil\u202E\u2028\u200Bcod");
    file = t.file("data/evil\u202E\u2028\u200Bcod/invoice\u202E\u200Bgpj.exe", 3000);
    t.file("data/evil\u202E\u2028\u200Bcod/photo.\u202E\u200Bgnp", 2000);
    ops = std::make_shared<FakeFileSystemOps>(t.dir(".local-share"));
    start_window(ops);
  }

  // `widget` paints at least `at_least` controls, each in its visible form and none raw; with
  // isolation required, each inside an isolate.
  void expect_names_shown(const char* widget_name, int at_least, Isolation isolation = Isolation::Required) {
    SCOPED_TRACE(widget_name);
    // Widgets a render added are shown by a queued call.
    rt->drain();
    QCoreApplication::processEvents();
    QWidget* widget = find(widget_name);
    ASSERT_NE(widget, nullptr);
    QString text = painted_text(widget);
    Shown o = shown_in(text);
    EXPECT_GE(o.visible, at_least) << "the controls are painted visibly: " << text.toStdString();
    EXPECT_EQ(o.raw, 0) << "no control reaches the painted text: " << text.toStdString();
    if (isolation == Isolation::Required) {
      EXPECT_EQ(o.loose, 0) << "every such name is painted inside an isolate: " << text.toStdString();
    }
  }

  // The status bar's error line.
  QLabel* error_label() {
    rt->drain();
    for (QLabel* l : find("status_bar")->findChildren<QLabel*>()) {
      if (l->isVisible() && l->text().startsWith(QStringLiteral("⚠"))) return l;
    }
    return nullptr;
  }

  // Shows the History tab with comparison `c` loaded, as Compare leaves it, and `listed` in
  // Change Details.
  void show_comparison(SnapshotComparison c, const std::string& listed) {
    rt->post(Message::ShowHistory{});
    rt->drain();
    AppState& s = rt->state_for_tests();
    s.timeline_key = "_srv";
    s.snapshot_keys = {"_srv"};
    s.snapshots = {{2000, "/x/_srv_2000.snap"}, {1000, "/x/_srv_1000.snap"}};
    s.snapshot_a = DailySnapshot{};
    s.snapshot_b = DailySnapshot{};
    s.comparison = std::move(c);
    s.change_folder = listed;
    rt->post(Message::Tick{});
    ASSERT_TRUE(settle([&] { return find("change_details_rows") && find("change_details_rows")->isVisible(); }));
  }

  std::shared_ptr<FakeFileSystemOps> ops;
  fs::path folder;
  fs::path file;
};

}  // namespace

TEST_F(NameIsolation, FilesTabListsAndDetails) {
  rt->post(Message::NavigateTo{folder});
  ASSERT_TRUE(settle([&] { return state().scan_tree && state().scan_tree->path() == folder && state().rows_sorted; }));
  rt->post(Message::RowClicked{file});
  ASSERT_TRUE(settle([&] { return state().details_path.has_value(); }));
  expect_names_shown("browse_resource_list_scroll_y", 2);
  expect_names_shown("details_pane", 1);

  // Statistics: the executables' files with their folder, and the extension cards.
  rt->post(Message::SetFilesSubview{FilesSubview::Categories});
  rt->post(Message::OpenCategory{FileCategory::Executables});
  ASSERT_TRUE(settle([&] { return std::holds_alternative<CategoryStatsState::Ready>(state().stats_state.value); }));
  rt->drain();
  // The file's name; its folder's path is cut in the middle, through the folder's override.
  expect_names_shown("category_stats_view", 1);
  rt->post(Message::SetFilesSubview{FilesSubview::Extensions});
  rt->post(Message::OpenExtension{"\u202E\u200Bgnp"});
  ASSERT_TRUE(settle([&] { return find("extension_stats_view") && find("extension_stats_view")->isVisible(); }));
  expect_names_shown("extension_stats_view", 2);
}

TEST_F(NameIsolation, HistoryRankingAndChangeDetails) {
  const std::string name = "invoice\u202E\n\u200Bgpj.exe";
  SnapshotComparison c;
  DirChange top = change_row(name, name, 4096);
  top.new_size = 4096;
  DirChange inner = change_row(name + "\\sub\u202Ebus", "sub\u202Ebus", 1024);
  inner.new_size = 1024;
  c.dir_changes = {top, inner};
  FileChange f;
  f.dir_path = kept_path(name);
  f.name = "a\u202E\u2028\u200Btxt.exe";
  f.new_size = 3072;
  f.delta = 3072;
  c.file_changes = {f};
  show_comparison(c, name);
  expect_names_shown("history_ranking", 1);
  // The rows, the path line and the analysis header, which names the listed folder.
  expect_names_shown("change_details_rows", 2);
  expect_names_shown("change_details_path", 1);
  expect_names_shown("change_analyze_button", 1);
}

TEST_F(NameIsolation, CleanupListAndDetails) {
  AppState& s = rt->state_for_tests();
  CleanupItem item;
  item.path = file;
  item.name = file.filename().string();
  item.size = 3000;
  item.category = CleanupCategory::LargeFiles;
  s.advisor_items = {item};
  s.analyzing_item = 0;
  s.analyzing_path = file;
  s.advisor_version += 1;
  rt->post(Message::ShowCleanup{});
  ASSERT_TRUE(settle([&] { return find("cleanup_candidate_list") && find("cleanup_candidate_list")->isVisible(); }));
  // The name; the folder it lies in is cut short before its override.
  expect_names_shown("cleanup_candidate_list", 1);
  expect_names_shown("cleanup_details", 2);
}

// A folder holding a name with each control: every row shows its control visibly, and the name
// of the folder shown in the path bar too.
TEST_F(NameIsolation, EveryControlInTheFileListAndPathBar) {
  window()->resize(1280, 1600);  // room for every row
  fs::path every = t.dir("data/every\u202Ebus");
  for (size_t i = 0; i < std::size(CONTROLS); ++i) {
    QString name = QStringLiteral("n%1_").arg(i) + QChar(CONTROLS[i]) + QStringLiteral("gpj.exe");
    t.file("data/every\u202Ebus/" + name.toStdString(), 1000 + i);
  }
  rt->post(Message::NavigateTo{every});
  ASSERT_TRUE(settle([&] { return state().scan_tree && state().scan_tree->path() == every && state().rows_sorted; }));
  expect_names_shown("browse_resource_list_scroll_y", static_cast<int>(std::size(CONTROLS)));
  QString rows = painted_text(find("browse_resource_list_scroll_y"));
  for (char16_t control : CONTROLS) {
    SCOPED_TRACE(visible_form(control).toStdString());
    EXPECT_TRUE(rows.contains(visible_form(control))) << rows.toStdString();
  }
  expect_names_shown("path_bar_crumbs", 1, Isolation::NotNeeded);
}

// The frame and the overlays that name the chosen file, and the lines that report on it: each
// shows the override visibly, isolated where the name stands in a longer text; what is renamed,
// opened and deleted is the stored name.
TEST_F(NameIsolation, FrameOverlaysAndStatusLinesNameTheStoredFile) {
  const std::string name = file.filename().string();
  const QString shown = QStringLiteral("invoice<U+202E><U+200B>gpj.exe");
  rt->post(Message::AddFavorite{folder});
  rt->post(Message::NavigateTo{folder.parent_path()});
  ASSERT_TRUE(settle([&] { return state().scan_tree && state().scan_tree->path() == folder.parent_path(); }));
  rt->post(Message::RowClicked{folder});
  ASSERT_TRUE(settle([&] { return state().details_path && !state().scan_rx; }));
  // The folder's header, and its Largest Items, which name the file.
  expect_names_shown("details_pane", 2);
  expect_names_shown("sidebar", 1);

  rt->post(Message::NavigateTo{folder});
  ASSERT_TRUE(settle([&] { return state().scan_tree && state().scan_tree->path() == folder && state().rows_sorted; }));
  rt->post(Message::RowClicked{file});
  rt->post(Message::ShowContextMenu{file});
  ASSERT_TRUE(settle([&] { return find("context_menu_header") && find("context_menu_header")->isVisible(); }));
  expect_names_shown("context_menu_header", 1, Isolation::NotNeeded);
  rt->post(Message::CloseContextMenu{});

  // The rename box: its input shows the visible form; an untouched name renames nothing to
  // the visible form, and an edited one keeps the control where its form was left.
  rt->post(Message::StartRename{file, name});
  ASSERT_TRUE(settle([&] { return find("rename_box") && find("rename_box")->isVisible(); }));
  expect_names_shown("rename_label", 1);
  auto* input = find<QLineEdit>("rename_input");
  EXPECT_EQ(input->text(), shown);
  expect_names_shown("rename_input", 1, Isolation::NotNeeded);
  rt->post(Message::ConfirmRename{});
  ASSERT_TRUE(settle([&] { return !state().rename_target && !state().scan_rx; }));
  EXPECT_TRUE(fs::exists(file));
  EXPECT_FALSE(fs::exists(folder / path_from_utf8(shown.toStdString())));
  rt->post(Message::StartRename{file, name});
  rt->post(Message::RenameInputChanged{"invoice<U+202E><U+200B>gpj.txt"});
  rt->post(Message::ConfirmRename{});
  const fs::path renamed = folder / path_from_utf8("invoice\u202E\u200Bgpj.txt");
  ASSERT_TRUE(settle([&] { return fs::exists(renamed) && !state().scan_rx && state().rows_sorted; }));
  EXPECT_FALSE(fs::exists(file));

  // Enter opens the stored file, whatever its name shows.
  rt->post(Message::RowClicked{renamed});
  ASSERT_TRUE(settle([&] { return state().selection == std::set<ItemPath>{renamed}; }));
  QWidget* focused = QApplication::focusWidget();
  QTest::keyClick(focused != nullptr ? focused : window(), Qt::Key_Return);
  rt->drain();
  ASSERT_TRUE(ops->wait_for_calls(1));
  EXPECT_EQ(ops->opened().at(0), display_path(renamed));

  // The delete confirmation names the file isolated; a failure's line keeps its own order.
  ops->failing_removals = {renamed};
  rt->post(Message::DeleteSelectionPermanently{});
  ASSERT_TRUE(settle([&] { return find("confirm_dialog") && find("confirm_dialog")->isVisible(); }));
  expect_names_shown("confirm_dialog", 2);
  rt->post(Message::ConfirmDialog{});
  ASSERT_TRUE(settle([&] { return !state().file_op_rx && state().error_text; }));
  expect_names_shown("status_bar", 2);
  QLabel* line = error_label();
  ASSERT_NE(line, nullptr);
  const QStringList order = {QStringLiteral("invoice"), QStringLiteral("gpj.txt"), QStringLiteral("(os error")};
  EXPECT_TRUE(reads_left_to_right(line->text(), line->font(), order)) << line->text().toStdString();
  EXPECT_TRUE(fs::exists(renamed));

  // A line that got a raw override some other way still shows it visibly and keeps its order.
  rt->state_for_tests().unpin_error();
  rt->state_for_tests().set_error("x\u202E: (os error 2)");
  rt->post(Message::Tick{});
  QLabel* raw = error_label();
  ASSERT_NE(raw, nullptr);
  EXPECT_EQ(shown_in(raw->text()).raw, 0) << raw->text().toStdString();
  EXPECT_TRUE(reads_left_to_right(raw->text(), raw->font(),
                                  {QStringLiteral("x"), QStringLiteral("(os"), QStringLiteral("2)")}));
}

// The History tab's list of scanned roots names each root's path.
TEST_F(NameIsolation, HistoryRootList) {
  rt->post(Message::ShowHistory{});
  rt->drain();
  AppState& s = rt->state_for_tests();
  // A short root, so that the list shows its path whole.
#ifdef _WIN32
  const std::string key = snapshot_key_for_path("D:\\evil\u202Ecod");
#else
  const std::string key = snapshot_key_for_path("/evil\u202Ecod");
#endif
  s.snapshot_keys = {key};
  s.timeline_key = key;
  rt->post(Message::Tick{});
  ASSERT_TRUE(settle([&] { return find("history_root_list") && find("history_root_list")->isVisible(); }));
  auto* list = find<QComboBox>("history_root_list");
  ASSERT_EQ(list->count(), 1);
  Shown item = shown_in(list->itemText(0));
  EXPECT_EQ(item.visible, 1) << list->itemText(0).toStdString();
  EXPECT_EQ(item.raw + item.loose, 0) << list->itemText(0).toStdString();
  expect_names_shown("history_root_list", 1);
}

// Two names that break the line: the delete confirmation lists each on one line of its own, and
// the error line that names both stays one line, each name shown as stored.
TEST_F(NameIsolation, ConfirmationAndErrorLineKeepOneLinePerName) {
#ifdef _WIN32
  const std::string first = "ps\u2029name.txt", first_shown = "ps<U+2029>name.txt";
#else
  const std::string first = "nl\nname.txt", first_shown = "nl<U+000A>name.txt";
#endif
  const std::string second = "ls\u2028name.txt", second_shown = "ls<U+2028>name.txt";
  const fs::path a = t.file("data/" + first, 100);
  const fs::path b = t.file("data/" + second, 200);
  rt->post(Message::NavigateTo{a.parent_path()});
  ASSERT_TRUE(settle([&] { return state().scan_tree && state().scan_tree->path() == a.parent_path() && state().rows_sorted; }));
  rt->state_for_tests().selection = {a, b};
  ops->failing_removals = {a, b};
  rt->post(Message::DeleteSelectionPermanently{});
  ASSERT_TRUE(settle([&] { return find("confirm_dialog") && find("confirm_dialog")->isVisible(); }));
  auto breaks_line = [](const QString& text) {
    return text.contains(QChar('\n')) || text.contains(QChar('\r')) || text.contains(QChar(0x2028)) ||
           text.contains(QChar(0x2029));
  };
  int listed = 0;
  for (QLabel* l : find("confirm_dialog")->findChildren<QLabel*>()) {
    EXPECT_FALSE(breaks_line(l->text())) << l->text().toStdString();
    if (l->text().contains(QString::fromStdString(first_shown)) || l->text().contains(QString::fromStdString(second_shown))) ++listed;
  }
  EXPECT_EQ(listed, 2) << "one line per path";
  rt->post(Message::ConfirmDialog{});
  ASSERT_TRUE(settle([&] { return !state().file_op_rx && state().error_text; }));
  QLabel* line = error_label();
  ASSERT_NE(line, nullptr);
  EXPECT_FALSE(breaks_line(line->text())) << line->text().toStdString();
  EXPECT_TRUE(line->text().contains(QString::fromStdString(first_shown))) << line->text().toStdString();
  EXPECT_TRUE(line->text().contains(QString::fromStdString(second_shown))) << line->text().toStdString();
  EXPECT_TRUE(fs::exists(a) && fs::exists(b));
}

// Names that differ only in bytes that are no UTF-8, in a real U+FFFD or in white space at an
// end, each beside its twin: every view that names them paints each by its own text (the byte
// by its value, the white space in its visible form), so no two read as one.
class TwinNames : public NameIsolation {
 protected:
  // Whether `widget_name` paints each of `texts`.
  void expect_painted(const char* widget_name, std::initializer_list<QString> texts) {
    SCOPED_TRACE(widget_name);
    rt->drain();
    QCoreApplication::processEvents();
    QWidget* widget = find(widget_name);
    ASSERT_NE(widget, nullptr);
    const QString painted = painted_text(widget);
    for (const QString& text : texts) EXPECT_TRUE(painted.contains(text)) << text.toStdString() << " in " << painted.toStdString();
  }
};

#ifndef _WIN32
TEST_F(TwinNames, FilesTabListDetailsCrumbsRenameMenuConfirmationAndExtensions) {
  const fs::path twins = t.dir("twins");
  const fs::path bytes = t.file("twins/bad\xFF\xFE.txt", 100);
  t.file("twins/bad\xFE\xFF.txt", 101);
  t.file("twins/bad\uFFFD\uFFFD.txt", 102);
  const fs::path spaced = t.file("twins/n30.txt ", 103);
  t.file("twins/n30.txt", 104);
  t.file("twins/e.\xFF", 105);
  t.file("twins/e.\uFFFD", 106);
  const fs::path dbad = t.file("twins/dbad\xFF/x", 10).parent_path();
  t.file("twins/dbad\uFFFD/x", 11);
  rt->post(Message::NavigateTo{twins});
  ASSERT_TRUE(settle([&] { return state().scan_tree && state().scan_tree->path() == twins && state().rows_sorted; }));
  expect_painted("browse_resource_list_scroll_y",
                 {QStringLiteral("bad<0xFF><0xFE>.txt"), QStringLiteral("bad<0xFE><0xFF>.txt"),
                  QStringLiteral("bad\uFFFD\uFFFD.txt"), QStringLiteral("n30.txt<U+0020>"), QStringLiteral("e.<0xFF>"),
                  QStringLiteral("e.\uFFFD"), QStringLiteral("dbad<0xFF>"), QStringLiteral("dbad\uFFFD")});

  rt->post(Message::RowClicked{spaced});
  ASSERT_TRUE(settle([&] { return state().details_path.has_value(); }));
  expect_painted("details_pane", {QStringLiteral("n30.txt<U+0020>")});
  rt->post(Message::DeleteSelectionPermanently{});
  ASSERT_TRUE(settle([&] { return find("confirm_dialog") && find("confirm_dialog")->isVisible(); }));
  expect_painted("confirm_dialog", {QStringLiteral("n30.txt<U+0020>")});
  rt->post(Message::CloseDialog{});

  rt->post(Message::ShowContextMenu{bytes});
  ASSERT_TRUE(settle([&] { return find("context_menu_header") && find("context_menu_header")->isVisible(); }));
  expect_painted("context_menu_header", {QStringLiteral("bad<0xFF><0xFE>.txt")});
  rt->post(Message::CloseContextMenu{});
  rt->post(Message::StartRename{bytes, rename_box_name(bytes)});
  ASSERT_TRUE(settle([&] { return find("rename_box") && find("rename_box")->isVisible(); }));
  expect_painted("rename_label", {QStringLiteral("bad<0xFF><0xFE>.txt")});
  EXPECT_EQ(find<QLineEdit>("rename_input")->text(), QStringLiteral("bad<0xFF><0xFE>.txt"));
  rt->post(Message::CancelRename{});

  rt->post(Message::SetFilesSubview{FilesSubview::Extensions});
  ASSERT_TRUE(settle([&] { return find("extension_stats_view") && find("extension_stats_view")->isVisible(); }));
  expect_painted("extension_stats_view", {QStringLiteral("<0xFF>"), QStringLiteral("\uFFFD")});
  rt->post(Message::SetFilesSubview{FilesSubview::Explorer});

  rt->post(Message::NavigateTo{dbad});
  ASSERT_TRUE(settle([&] { return state().scan_tree && state().scan_tree->path() == dbad && state().rows_sorted; }));
  expect_painted("path_bar_crumbs", {QStringLiteral("dbad<0xFF>")});
}
#else
// A Windows name with a UTF-16 surrogate left unpaired, beside its twin with U+FFFD.
TEST_F(TwinNames, FileListDetailsAndRenameBoxOfAnUnpairedSurrogate) {
  const fs::path twins = t.dir("twins");
  const fs::path lone = twins / std::wstring(L"s\xD800.txt");
  std::ofstream(lone) << "lone";
  std::ofstream(twins / std::wstring(L"s\uFFFD.txt")) << "twin";
  std::error_code ec;
  if (!fs::exists(lone, ec)) SKIP_UNDER_WINE(WINE_HOLDS_NO_UNPAIRED_SURROGATE);
  ASSERT_TRUE(fs::exists(lone, ec)) << "the file system keeps both names apart";
  rt->post(Message::NavigateTo{twins});
  ASSERT_TRUE(settle([&] { return state().scan_tree && state().scan_tree->path() == twins && state().rows_sorted; }));
  expect_painted("browse_resource_list_scroll_y", {QStringLiteral("s<U+D800>.txt"), QStringLiteral("s\uFFFD.txt")});
  rt->post(Message::RowClicked{lone});
  ASSERT_TRUE(settle([&] { return state().details_path.has_value(); }));
  expect_painted("details_pane", {QStringLiteral("s<U+D800>.txt")});
  rt->post(Message::StartRename{lone, rename_box_name(lone)});
  ASSERT_TRUE(settle([&] { return find("rename_box") && find("rename_box")->isVisible(); }));
  expect_painted("rename_label", {QStringLiteral("s<U+D800>.txt")});
  EXPECT_EQ(find<QLineEdit>("rename_input")->text(), QStringLiteral("s<U+D800>.txt"));
}
#endif

// Change Details names each changed file and folder by its own text; on Windows too, where a
// snapshot's names come from the system's UTF-16 and a surrogate may stand unpaired.
TEST_F(TwinNames, ChangeDetails) {
  const std::string surrogate = "s\xED\xA0\x80";
  SnapshotComparison c;
  DirChange top = change_row(surrogate, surrogate, 4096);
  top.new_size = 4096;
  DirChange twin = change_row("s\uFFFD", "s\uFFFD", 2048);
  twin.new_size = 2048;
  c.dir_changes = {top, twin};
  int64_t size = 1000;
  // Short names: the column shows them whole.
  for (const char* name : {"b\xFF\xFE", "b\xFE\xFF", "b\uFFFD\uFFFD", "n30 "}) {
    FileChange f;
    f.dir_path = kept_path(surrogate);
    f.name = name;
    f.new_size = static_cast<uint64_t>(size);
    f.delta = size++;
    c.file_changes.push_back(f);
  }
  show_comparison(c, surrogate);
  expect_painted("history_ranking", {QStringLiteral("s<U+D800>"), QStringLiteral("s\uFFFD")});
  expect_painted("change_details_rows",
                 {QStringLiteral("b<0xFF><0xFE>"), QStringLiteral("b<0xFE><0xFF>"), QStringLiteral("b\uFFFD\uFFFD"),
                  QStringLiteral("n30<U+0020>")});
  expect_painted("change_details_path", {QStringLiteral("s<U+D800>")});
}
