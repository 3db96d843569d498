// Names holding direction controls, in every list and header of the window that shows names:
// each is painted inside an isolate, so that a right-to-left override in it cannot reorder the
// text painted around it.
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QTextItem>
#include <gtest/gtest.h>

#include "test_window_support.h"
#include "file_ops/fake_file_system_ops.h"
#include "ui/main_window.h"

namespace {

namespace fs = std::filesystem;

constexpr char16_t OVERRIDE = 0x202E;  // RIGHT-TO-LEFT OVERRIDE
constexpr char16_t ISOLATE = 0x2068;   // FIRST STRONG ISOLATE
constexpr char16_t POP_ISOLATE = 0x2069;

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

// How many overrides `text` holds, and how many of them lie outside every isolate.
struct Overrides {
  int painted = 0;
  int loose = 0;
};
Overrides overrides_in(const QString& text) {
  Overrides o;
  int depth = 0;
  for (QChar c : text) {
    if (c == QChar(ISOLATE)) ++depth;
    if (c == QChar(POP_ISOLATE) && depth > 0) --depth;
    if (c == QChar(OVERRIDE)) {
      ++o.painted;
      if (depth == 0) ++o.loose;
    }
  }
  return o;
}

class NameIsolation : public LiveWindow {
 protected:
  void SetUp() override {
    // "invoice<RLO>gpj.exe" reads as "invoiceexe.jpg"; the folder's and the extension's
    // names carry an override too.
    folder = t.dir("data/evil\u202Ecod");
    file = t.file("data/evil\u202Ecod/invoice\u202Egpj.exe", 3000);
    t.file("data/evil\u202Ecod/photo.\u202Egnp", 2000);
    start_window(std::make_shared<FakeFileSystemOps>(t.dir(".local-share")));
  }

  void expect_names_isolated(const char* widget_name, int at_least) {
    SCOPED_TRACE(widget_name);
    // Widgets a render added are shown by a queued call.
    rt->drain();
    QCoreApplication::processEvents();
    QWidget* widget = find(widget_name);
    ASSERT_NE(widget, nullptr);
    QString text = painted_text(widget);
    Overrides o = overrides_in(text);
    EXPECT_GE(o.painted, at_least) << "the names are painted: " << text.toStdString();
    EXPECT_EQ(o.loose, 0) << "every name with an override is painted inside an isolate: " << text.toStdString();
  }

  fs::path folder;
  fs::path file;
};

}  // namespace

TEST_F(NameIsolation, FilesTabListsAndDetails) {
  rt->post(Message::NavigateTo{folder});
  ASSERT_TRUE(settle([&] { return state().scan_tree && state().scan_tree->path() == folder && state().rows_sorted; }));
  rt->post(Message::RowClicked{file});
  ASSERT_TRUE(settle([&] { return state().details_path.has_value(); }));
  expect_names_isolated("browse_resource_list_scroll_y", 2);
  expect_names_isolated("details_pane", 1);

  // Statistics: the executables' files with their folder, and the extension cards.
  rt->post(Message::SetFilesSubview{FilesSubview::Categories});
  rt->post(Message::OpenCategory{FileCategory::Executables});
  ASSERT_TRUE(settle([&] { return std::holds_alternative<CategoryStatsState::Ready>(state().stats_state.value); }));
  rt->drain();
  expect_names_isolated("category_stats_view", 2);
  rt->post(Message::SetFilesSubview{FilesSubview::Extensions});
  rt->post(Message::OpenExtension{"\u202Egnp"});
  ASSERT_TRUE(settle([&] { return find("extension_stats_view") && find("extension_stats_view")->isVisible(); }));
  expect_names_isolated("extension_stats_view", 2);
}

TEST_F(NameIsolation, HistoryRankingAndChangeDetails) {
  rt->post(Message::ShowHistory{});
  rt->drain();
  // A comparison loaded as Compare leaves it.
  AppState& s = rt->state_for_tests();
  s.timeline_key = "_srv";
  s.snapshot_keys = {"_srv"};
  s.snapshots = {{2000, "/x/_srv_2000.snap"}, {1000, "/x/_srv_1000.snap"}};
  s.snapshot_a = DailySnapshot{};
  s.snapshot_b = DailySnapshot{};
  const std::string name = "invoice\u202Egpj.exe";
  SnapshotComparison c;
  DirChange top = change_row(name, name, 4096);
  top.new_size = 4096;
  DirChange inner = change_row(name + "\\sub\u202Ebus", "sub\u202Ebus", 1024);
  inner.new_size = 1024;
  c.dir_changes = {top, inner};
  FileChange f;
  f.dir_path = kept_path(name);
  f.name = "a\u202Etxt.exe";
  f.new_size = 3072;
  f.delta = 3072;
  c.file_changes = {f};
  s.comparison = c;
  s.change_folder = name;
  rt->post(Message::Tick{});
  ASSERT_TRUE(settle([&] { return find("history_ranking") && find("history_ranking")->isVisible(); }));
  expect_names_isolated("history_ranking", 1);
  // The rows, the path line and the analysis header, which names the listed folder.
  expect_names_isolated("change_details_rows", 2);
  expect_names_isolated("change_details_path", 1);
  expect_names_isolated("change_analyze_button", 1);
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
  // The name, and the folder it lies in, which holds an override too.
  expect_names_isolated("cleanup_candidate_list", 2);
  expect_names_isolated("cleanup_details", 2);
}
