// The details pane: the hint, folder and file views, its buttons, laziness and screenshots.
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "support/app_fixture.h"
#include "test_window_support.h"
#include "window_fit_support.h"
#include "ui/widgets/analysis_text_view.h"
#include "ui/widgets/fitted_label.h"
#include "ui/files/details_pane_view.h"
#include "ui/theme/fonts.h"
#include "ui/widgets/label_button.h"
#include "ui/theme/styles.h"
#include "utils/format.h"
#include "utils/path_text.h"
#include "test_window_support.h"

namespace {

// /r holds sub (7 bytes in a deeper file), five (5), zero (0), archive.tar.gz (7), README (1).
DirNodePtr sample_tree() {
  // The sizes under /r add up to 20 bytes (7 + 5 + 0 + 7 + 1), so /r shows as 100.0% and /r/sub,
  // with its 7 bytes, as 7 / 20 = 35.0%.
  auto root = std::make_shared<DirNode>("/r");
  auto sub = std::make_shared<DirNode>("/r/sub");
  // A nonzero modification time, unlike the 0 on archive.tar.gz and the missing time on zero and
  // README, so the file view of inner.bin has a real time to show instead of "-".
  sub->add_file("inner.bin", 7, 1700000000);
  root->add_child(sub);
  root->add_file("five.txt", 5, 1700000000);
  // An empty file, so the largest-items list can be checked to leave out a zero-byte entry.
  root->add_file("zero", 0, std::nullopt);
  root->add_file("archive.tar.gz", 7, 0);
  root->add_file("README", 1, std::nullopt);
  return root;
}

// Gives `box` the pane's background, as the window's details box has it.
void fill_as_panel(QWidget& box, const ThemeColors& colors) {
  // A plain QWidget paints no background unless it fills it automatically, so without this the
  // palette's PANEL colour would never reach the screenshots.
  box.setAutoFillBackground(true);
  QPalette palette = box.palette();
  palette.setColor(QPalette::Window, colors[ThemeColors::PANEL]);
  box.setPalette(palette);
}

class DetailsPaneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The state is built over the fixture's temporary tree, and then its scan tree is replaced by
    // in-memory nodes under /r that the tests can reason about byte by byte.
    state = std::make_unique<AppState>(make_test_state(tree, "/h"));
    state->scan_tree = sample_tree();
    // The pane reports its messages through the recorder's callback, and the tests read them back
    // with rec.of<T>().
    view = std::make_unique<DetailsPaneView>(rec.fn());
    view->resize(480, 900);
  }

  // Shows `path` as a fresh details version and settles the layout.
  void show(std::optional<std::string> path) {
    // The version bump in render_new_version is what makes the next render rebuild, so a path
    // change alone would leave the old view on screen.
    state->details_path = std::move(path);
    render_new_version();
  }
  void render_new_version() {
    state->details_version += 1;
    // This is called after every version bump, so each call here stands for one rebuild with the
    // current state and theme.
    view->render(*state, colors);
    // Any child queued for deletion with deleteLater stays a child until the posted DeferredDelete
    // event runs, so this flush keeps findChild from seeing parts of the previous version.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  QStringList label_texts() const {
    QStringList out;
    // Recursive, and it ignores visibility, so a text counts as shown if any QLabel in the pane
    // holds it, whatever its layout.
    for (QLabel* l : view->findChildren<QLabel*>()) out << l->text();
    return out;
  }
  template <class T = QWidget>
  T* child(const char* name) const {
    // A name that is absent, or that belongs to a widget of another type, gives nullptr, which is
    // how the tests assert that a part is missing.
    return view->findChild<T*>(QString::fromLatin1(name));
  }

  TempTree tree;
  std::unique_ptr<AppState> state;
  Recorder rec;
  // Declared after rec and state, so it is destroyed before the recorder whose fn() it was given
  // and before the state it rendered.
  std::unique_ptr<DetailsPaneView> view;
  // for_theme(false) is the dark theme, as the screenshot test's file names show.
  ThemeColors colors = ThemeColors::for_theme(false);
};

TEST_F(DetailsPaneTest, HintWithoutPathOrTreeOrForUnknownItems) {
  show(std::nullopt);
  ASSERT_NE(child<QLabel>("details_placeholder"), nullptr);
  EXPECT_EQ(child<QLabel>("details_placeholder")->text(), QStringLiteral("Click a directory to analyze"));
  // With no scan tree the hint stays, even when a path is set.
  state->scan_tree = nullptr;
  show("/r");
  EXPECT_NE(child("details_placeholder"), nullptr);
  state->scan_tree = sample_tree();
  // The path is well formed but not in the shown tree, so the pane falls back to the hint and
  // builds no content at all.
  show("/elsewhere/x.txt");
  EXPECT_NE(child("details_placeholder"), nullptr);
  EXPECT_EQ(child("details_content"), nullptr);
}

TEST_F(DetailsPaneTest, FolderViewShowsFiguresLargestItemsAndKnownFolder) {
  // A known-folder entry with Chinese text, checked below to appear in the folder view.
  state->known_folder = KnownFolderInfo{"缓存", "存放缓存", "可以删除", SafetyLevel::Keep};
  show("/r");
  ASSERT_EQ(child("details_placeholder"), nullptr);
  QStringList texts = label_texts();
  EXPECT_EQ(child<QLabel>("details_name")->text(), isolated(QStringLiteral("r")));
  // /r is the root of the scan, so its share is the whole 20 bytes.
  EXPECT_TRUE(texts.contains(QStringLiteral("100.0%")));
  EXPECT_TRUE(texts.contains(QStringLiteral("Largest Items")));
  // Subfolder of 7, then the file of 7, then the file of 5; the empty file and the smaller one drop out.
  ASSERT_NE(child("largest_item_2"), nullptr);
  EXPECT_EQ(child("largest_item_3"), nullptr);
  EXPECT_TRUE(texts.contains(isolated(QStringLiteral("sub"))));
  EXPECT_TRUE(texts.contains(isolated(QStringLiteral("archive.tar.gz"))));
  EXPECT_TRUE(texts.contains(isolated(QStringLiteral("five.txt"))));
  EXPECT_FALSE(texts.contains(isolated(QStringLiteral("README"))));
  ASSERT_NE(child("known_folder_block"), nullptr);
  EXPECT_TRUE(texts.contains(QStringLiteral("缓存")));

  // A double click opens a folder row; a file row does nothing.
  QTest::mouseDClick(child("largest_item_1"), Qt::LeftButton);
  // Row 1 is archive.tar.gz, a file, so its double click sends nothing.
  EXPECT_TRUE(rec.of<Message::NavigateTo>().empty());
  // Row 0 is sub, the largest item, because it comes before archive.tar.gz at the same 7 bytes.
  QTest::mouseDClick(child("largest_item_0"), Qt::LeftButton);
  ASSERT_EQ(rec.of<Message::NavigateTo>().size(), 1u);
  EXPECT_EQ(rec.of<Message::NavigateTo>()[0].path, Path("/r/sub"));

  show("/r/sub");
  EXPECT_EQ(child<QLabel>("details_name")->text(), isolated(QStringLiteral("sub")));
  // The share is taken against the 20 bytes of the whole tree: 7 / 20 gives 35.0%.
  EXPECT_TRUE(label_texts().contains(QStringLiteral("35.0%")));
}

TEST_F(DetailsPaneTest, FileViewShowsTypeTimeAndNoFolderParts) {
  // Marked Safe here, and still the file view shows no known-folder block, because that block
  // belongs to folders only.
  state->known_folder = KnownFolderInfo{"缓存", "存放缓存", "可以删除", SafetyLevel::Safe};
  show("/r/archive.tar.gz");
  QStringList texts = label_texts();
  EXPECT_EQ(child<QLabel>("details_name")->text(), isolated(QStringLiteral("archive.tar.gz")));
  // Only the last suffix counts as the type, so archive.tar.gz shows ".gz" rather than ".tar.gz".
  EXPECT_TRUE(texts.contains(isolated(QStringLiteral(".gz"))));
  EXPECT_TRUE(texts.contains(QStringLiteral("-")));  // a modification time of 0
  EXPECT_EQ(child("known_folder_block"), nullptr);
  EXPECT_EQ(child("largest_item_0"), nullptr);

  show("/r/sub/inner.bin");
  EXPECT_EQ(child<QLabel>("details_name")->text(), isolated(QStringLiteral("inner.bin")));
  // A real modification time replaces the "-".
  EXPECT_FALSE(label_texts().contains(QStringLiteral("-")));
}

TEST_F(DetailsPaneTest, AnalysisButtonsFollowStateAndCachedAnswer) {
  show("/r");
  QTest::mouseClick(child("analyze_button"), Qt::LeftButton);
  // The button sends one request for the shown folder, and until an answer is cached there is no
  // copy button.
  EXPECT_EQ(rec.of<Message::AnalyzeFolder>().size(), 1u);
  EXPECT_EQ(child("copy_analysis_button"), nullptr);

  state->folder_analysis.value = AnalysisState::Loading{};
  render_new_version();
  QTest::mouseClick(child("analyze_button"), Qt::LeftButton);
  // While the state is Loading, a further press sends nothing, so the count stays at one.
  EXPECT_EQ(rec.of<Message::AnalyzeFolder>().size(), 1u);
  EXPECT_NE(child("analysis_thinking"), nullptr);

  // A blank answer is not shown: the state's content stays.
  state->analysis_cache.insert("/r", ServerResponse{" \n\t", "m"});
  // Whitespace only, so this cached entry counts as no answer.
  render_new_version();
  EXPECT_EQ(child("copy_analysis_button"), nullptr);
  EXPECT_NE(child("analysis_thinking"), nullptr);

  state->folder_analysis.value = AnalysisState::Error{"offline"};
  render_new_version();
  ASSERT_NE(child<QLabel>("analysis_error"), nullptr);
  // The error text is shown after a cross mark, exactly as the state holds it.
  EXPECT_EQ(child<QLabel>("analysis_error")->text(), QStringLiteral("❌ offline"));

  // A real cached answer for /r wins over the Error state: the error label goes away and the
  // answer appears.
  state->analysis_cache.insert("/r", ServerResponse{"**用途**：缓存\n1. 删除", "model-x"});
  render_new_version();
  EXPECT_EQ(child("analysis_error"), nullptr);
  ASSERT_NE(child("analysis_answer"), nullptr);
  EXPECT_TRUE(label_texts().contains(QStringLiteral("用途")));
  // The model name kept with the answer is never shown in the pane.
  EXPECT_FALSE(label_texts().join('|').contains(QStringLiteral("model-x")));
  QTest::mouseClick(child("copy_analysis_button"), Qt::LeftButton);
  ASSERT_EQ(rec.of<Message::CopyFolderAnalysis>().size(), 1u);
  // The copy button sends the raw answer, markdown markers included, even though the label above
  // shows "用途" without them.
  EXPECT_EQ(rec.of<Message::CopyFolderAnalysis>()[0].text, "**用途**：缓存\n1. 删除");
}

// Analyze is refused while any folder request runs: the button of every item says so, and the
// thinking line names the item asked about when another is shown.
TEST_F(DetailsPaneTest, AnalyzeIsDisabledWhileARequestForAnotherItemRuns) {
  // Holding the receiver in the state marks a request as running, and tx stays alive until the end
  // of the test, so the channel stays open.
  auto [tx, rx] = make_channel<AnalysisResult>();
  state->folder_analysis_rx = std::move(rx);
  state->folder_analysis_target = "/r/sub";
  show("/r");
  ASSERT_NE(child("analyze_button"), nullptr);
  EXPECT_FALSE(child("analyze_button")->isEnabled());
  ASSERT_NE(child<QLabel>("analysis_thinking"), nullptr);
  // The running request is for /r/sub while /r is shown, so the thinking line names the other
  // item.
  EXPECT_EQ(child<QLabel>("analysis_thinking")->text(), QStringLiteral("Thinking... ") + isolated(QStringLiteral("sub")));

  show("/r/sub");
  EXPECT_FALSE(child("analyze_button")->isEnabled());
  // The shown item is the one asked about, so no name follows.
  EXPECT_EQ(child<QLabel>("analysis_thinking")->text(), QStringLiteral("Thinking..."));

  // Dropping the receiver ends the running request, so Analyze is enabled again and the thinking
  // line goes away.
  state->folder_analysis_rx.reset();
  show("/r");
  EXPECT_TRUE(child("analyze_button")->isEnabled());
  EXPECT_EQ(child("analysis_thinking"), nullptr);
}

// The shown path is UTF-8 text; on Windows a path is not made from such text by itself.
TEST_F(DetailsPaneTest, AFolderWhoseNameIsNotAsciiShowsItsNameAndItsCachedAnswer) {
#ifdef _WIN32
  const std::string folder = "C:\\文档";
#else
  const std::string folder = "/文档";
#endif
  // The tree holds a single empty folder, and it is built from the same UTF-8 text the pane
  // receives as details_path.
  state->scan_tree = std::make_shared<DirNode>(path_from_utf8(folder));
  // The cache key is a path made from the UTF-8 text, so the answer is found only if the pane
  // converts its path in the same way.
  state->analysis_cache.insert(path_from_utf8(folder), ServerResponse{"Safe to clean.", "m"});
  show(folder);
  ASSERT_NE(child<QLabel>("details_name"), nullptr);
  EXPECT_EQ(child<QLabel>("details_name")->text(), isolated(QStringLiteral("文档")));
  EXPECT_NE(child("analysis_answer"), nullptr) << "the answer kept for the folder is shown";
}

// A file shown after another file, whose view is reused, shows exactly what a pane that never
// showed the first one shows: no text, answer or scroll offset of the first one stays.
TEST_F(DetailsPaneTest, AFileAfterAnotherShowsWhatAFreshPaneShows) {
  state->analysis_cache.insert("/r/README", ServerResponse{"**用途**：说明", "m"});
  show("/r/README");
  ASSERT_NE(child("analysis_answer"), nullptr);
  auto* scroll = child<QScrollArea>("details_scroll");
  ASSERT_NE(scroll, nullptr);
  // At 200 pixels high the answer overflows, so the scroll area has a range for the next line to
  // move through.
  view->resize(480, 200);
  // Lets the layout run so that maximum() reflects the new height before the scroll offset is set.
  QCoreApplication::processEvents();
  scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());

  show("/r/sub/inner.bin");
  // Built with the same recorder and state and rendered once, so it shows inner.bin as if README
  // had never been shown.
  DetailsPaneView fresh(rec.fn());
  fresh.resize(480, 200);
  fresh.render(*state, colors);
  QStringList fresh_texts;
  // Tooltips are compared along with texts, so a stale tooltip would show up as a difference too.
  for (QLabel* l : fresh.findChildren<QLabel*>()) fresh_texts << l->text() + QLatin1Char('|') + l->toolTip();
  QStringList texts;
  for (QLabel* l : view->findChildren<QLabel*>()) texts << l->text() + QLatin1Char('|') + l->toolTip();
  // findChildren order depends on how the widgets were created, so both lists are sorted before
  // they are compared.
  fresh_texts.sort();
  texts.sort();
  EXPECT_EQ(texts, fresh_texts);
  EXPECT_EQ(child("analysis_answer"), nullptr);
  // The reused scroll area must start at the top, not at the bottom offset left by README.
  EXPECT_EQ(child<QScrollArea>("details_scroll")->verticalScrollBar()->value(), 0);
}

// A file a list row made known is taken for its very path in its very tree only: the same path
// in another tree (an earlier scan), or another path, is found in the shown tree.
TEST_F(DetailsPaneTest, AFileTheListKnewIsShownOnlyForItsPathInItsTree) {
  // Looks up a FileRef by raw name, and gives a default FileRef after recording a failure when
  // none matches.
  auto file_named = [](const DirNodePtr& folder, std::string_view name) {
    for (const FileRef f : folder->files) {
      if (f.raw_name == name) return f;
    }
    ADD_FAILURE() << "no file " << name;
    return FileRef{};
  };
  // A separate tree with the same root path but a 5000-byte five.txt, standing for an earlier
  // scan.
  auto earlier = std::make_shared<DirNode>("/r");
  earlier->add_file("five.txt", 5000, 1700000000);
  DirNodePtr other_scan = earlier;
  // The expected sizes come from format_size itself, so the checks hold whatever its wording.
  QString shown_size = QString::fromStdString(format_size(5));
  QString other_size = QString::fromStdString(format_size(5000));

  // Registered against the other tree, so showing /r/five.txt in the current tree must ignore it
  // and show 5 bytes.
  DetailsPaneView::know_file(other_scan, "/r/five.txt", file_named(other_scan, "five.txt"));
  show("/r/five.txt");
  EXPECT_TRUE(label_texts().contains(shown_size)) << label_texts().join(u'|').toStdString();
  EXPECT_FALSE(label_texts().contains(other_size));

  // A file registered under another path does not stand in for five.txt, which is still found in
  // the tree.
  DetailsPaneView::know_file(state->scan_tree, "/r/README", file_named(state->scan_tree, "README"));
  show("/r/five.txt");
  EXPECT_EQ(child<QLabel>("details_name")->text(), isolated(QStringLiteral("five.txt")));

  // Registered for its own path in the shown tree, and shown after README, so the entry is used on
  // a second lookup with no stale result from the first.
  DetailsPaneView::know_file(state->scan_tree, "/r/five.txt", file_named(state->scan_tree, "five.txt"));
  show("/r/README");
  show("/r/five.txt");
  EXPECT_EQ(child<QLabel>("details_name")->text(), isolated(QStringLiteral("five.txt")));
  EXPECT_TRUE(label_texts().contains(shown_size));
}

TEST_F(DetailsPaneTest, RebuildsOnlyOnNewVersionOrTheme) {
  show("/r");
  QWidget* first = child("details_content");
  ASSERT_NE(first, nullptr);
  state->details_path = "/r/sub";  // changed without a version bump: still the old view
  view->render(*state, colors);
  EXPECT_EQ(child("details_content"), first);
  EXPECT_EQ(child<QLabel>("details_name")->text(), isolated(QStringLiteral("r")));
  // A theme change alone rebuilds the pane, and the rebuild picks up the details_path set above.
  view->render(*state, ThemeColors::for_theme(true));
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(child<QLabel>("details_name")->text(), isolated(QStringLiteral("sub")));
}

// A pane of about 160 pixels: the values stay on one line and end in "…" when they do not fit,
// the labels wrap between words and shorten a word wider than the card; the name ends in "…".
// Whatever is shortened is whole in its tooltip, and no label is narrower than its text.
TEST_F(DetailsPaneTest, NarrowPaneShortensValuesLabelsAndNameInTheMiddleWithAnEllipsis) {
  auto root = std::make_shared<DirNode>("/r");
  auto sub = std::make_shared<DirNode>("/r/an_uncommonly_long_folder_name_for_a_narrow_pane");
  sub->add_file("big.bin", 224'919'552, 1700000000);  // 214.5 MB
  // Twelve empty subfolders give the folder-count card a two-digit value, alongside the file's
  // size.
  for (int i = 0; i < 12; ++i) sub->add_child(std::make_shared<DirNode>(sub->path() / std::to_string(i)));
  root->add_child(sub);
  state->scan_tree = root;
  // The Japanese pass makes the labels wrap CJK text, where there are no spaces between words.
  for (Language language : {Language::English, Language::Japanese}) {
    SCOPED_TRACE(static_cast<int>(language));
    state->language = language;
    // The app-wide style sheet and palette give the labels the fonts and sizes the window uses, so
    // the fit checks measure real widths.
    qApp->setStyleSheet(window_style_sheet(colors));
    qApp->setPalette(window_palette(colors));
    QWidget box;
    fill_as_panel(box, colors);
    box.resize(160, 700);
    // Parented into the box so the grab shows the panel background behind the pane.
    view->setParent(&box);
    view->resize(160, 700);
    show("/r/an_uncommonly_long_folder_name_for_a_narrow_pane");
    box.show();
    // Several rounds give the layout and any re-fitting after it time to settle before the pane is
    // grabbed and measured.
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
    box.grab().save(QDir(QCoreApplication::applicationDirPath())
                        .filePath(language == Language::English ? QStringLiteral("details_pane_narrow_en.png")
                                                                : QStringLiteral("details_pane_narrow_ja.png")));
    // Every layout problem found is reported as its own failure.
    for (const std::string& p : fit::fit_problems(&box, &box)) ADD_FAILURE() << p;

    auto* name = child<FittedLabel>("details_name");
    ASSERT_NE(name, nullptr);
    QString shown = name->text();
    // U+2068 and U+2069 are the Unicode first-strong-isolate and pop-directional-isolate marks,
    // which isolated() puts around the name.
    ASSERT_TRUE(shown.startsWith(QChar(0x2068)) && shown.endsWith(QChar(0x2069))) << "the name stays isolated";
    shown = shown.mid(1).chopped(1);
    // Cut in the middle: both ends stay, so two long names that differ only at their ends
    // (".txt" after an invisible mark) are told apart here too.
    const QString whole = QStringLiteral("an_uncommonly_long_folder_name_for_a_narrow_pane");
    // The ellipsis must sit strictly inside the text, with at least one character kept on each
    // side of it.
    qsizetype cut_at = shown.indexOf(QStringLiteral("…"));
    ASSERT_GT(cut_at, 0) << shown.toStdString();
    ASSERT_LT(cut_at, shown.size() - 1) << shown.toStdString();
    EXPECT_TRUE(whole.startsWith(shown.left(cut_at))) << shown.toStdString();
    EXPECT_TRUE(whole.endsWith(shown.mid(cut_at + 1))) << shown.toStdString();
    EXPECT_EQ(name->toolTip(), isolated(QStringLiteral("an_uncommonly_long_folder_name_for_a_narrow_pane")));

    QList<QWidget*> cards = view->findChildren<QWidget*>(QStringLiteral("stat_card"));
    // Four stat cards, each with a value label first and a caption label second.
    ASSERT_EQ(cards.size(), 4);
    QStringList values;
    for (QWidget* card : cards) {
      QList<FittedLabel*> labels = card->findChildren<FittedLabel*>();
      ASSERT_EQ(labels.size(), 2);
      const FittedLabel* value = labels[0];
      values << value->full_text();
      EXPECT_FALSE(value->text().contains(QLatin1Char('\n'))) << value->text().toStdString();
      bool cut = value->text() != value->full_text();
      EXPECT_EQ(cut, value->text().endsWith(QStringLiteral("…"))) << value->text().toStdString();
      // The tooltip carries the full value only when it was cut, and stays empty otherwise.
      EXPECT_EQ(value->toolTip(), cut ? value->full_text() : QString());
      const FittedLabel* label = labels[1];
      for (const QString& line : label->text().split(QLatin1Char('\n'))) {
        EXPECT_TRUE(label->full_text().contains(line) || line.endsWith(QStringLiteral("…"))) << line.toStdString();
      }
    }
    EXPECT_TRUE(values.contains(QStringLiteral("214.5 MB")));
    EXPECT_TRUE(values.contains(QStringLiteral("100.0%")));
    // Unparented before the box on the stack is destroyed, since the box would otherwise delete a
    // view that the unique_ptr also owns.
    view->setParent(nullptr);
  }
  // The global style sheet is cleared so later tests start from Qt's default.
  qApp->setStyleSheet(QString());
}

// One line or wrapped, every line of a fitted text is within the width, and only the lines
// that could not fit end in "…".
TEST(FittedLabel, LinesFitTheWidthAndShortenOnlyWhatCannotFit) {
  const QFont font = ui_font(11.5);
  QFontMetrics fm(font);
  struct Case {
    const char* name;
    QString text;
    int width;
    bool wrap;
    QStringList lines;  // empty: only the checks below
  };
  const Case cases[] = {
      {"fits on one line", QStringLiteral("Files"), 100, false, {QStringLiteral("Files")}},
      {"wraps between words", QStringLiteral("Total Size"), fm.horizontalAdvance(QStringLiteral("Total")) + 4, true,
       {QStringLiteral("Total"), QStringLiteral("Size")}},
      {"a word wider than the width is shortened", QStringLiteral("Directories"), 40, true, {}},
      {"a value on one line is shortened", QStringLiteral("214.5 MB"), 30, false, {}},
      {"Japanese wraps between characters", QStringLiteral("ディレクトリ数"), 40, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case's lines are checked on their own, since the expected lines are left empty for the
    // cases that shorten.
    QStringList lines = FittedLabel::fitted_lines(c.text, font, c.width, c.wrap);
    if (!c.lines.isEmpty()) {
      EXPECT_EQ(lines, c.lines);
    }
    if (!c.wrap) {
      EXPECT_EQ(lines.size(), 1);
    }
    for (const QString& line : lines) {
      // A very large bounding rect measures the full width of the line with nothing clipped.
      EXPECT_LE(fm.boundingRect(QRect(0, 0, 1 << 20, 1 << 20), 0, line).width(), c.width) << line.toStdString();
      EXPECT_TRUE(c.text.contains(line) || line.endsWith(QStringLiteral("…"))) << line.toStdString();
    }
  }
  // CJK text wraps whole rather than shortening.
  QStringList ja = FittedLabel::fitted_lines(QStringLiteral("ディレクトリ数"), font, 40, true);
  EXPECT_GT(ja.size(), 1);
  // Joined, the lines rebuild the text exactly, so no character was dropped and no ellipsis added.
  EXPECT_EQ(ja.join(QString()), QStringLiteral("ディレクトリ数"));
}

TEST(AnalysisRichText, FontFollowsLanguageAndNumberedItemsIndent) {
  ThemeColors colors = ThemeColors::for_theme(false);
  for (Language language : {Language::English, Language::Japanese}) {
    // "Risk: low" gives a bold label "Risk" and a body, and the two numbered lines give two more
    // bodies, three bodies in all.
    std::unique_ptr<QWidget> column(analysis_rich_text("Risk: low\n1. one\n10. ten", colors, language));
    column->resize(300, 200);
    column->show();
    QApplication::processEvents();
    FontFamily family = language == Language::English ? FontFamily::Ui : FontFamily::Cjk;
    auto* label = column->findChild<QLabel*>(QStringLiteral("analysis_label"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), QStringLiteral("Risk"));
    // English uses the UI family and Japanese the CJK family, for the label and the bodies alike.
    EXPECT_EQ(label->font().family(), ui_font(12, true, family).family());
    EXPECT_TRUE(label->font().bold());
    QList<QLabel*> bodies = column->findChildren<QLabel*>(QStringLiteral("analysis_body"));
    ASSERT_EQ(bodies.size(), 3);
    EXPECT_EQ(bodies[0]->font().family(), ui_font(13, false, family).family());
    // "1." stands 8 to the right of "low" and of "10.".
    EXPECT_EQ(bodies[1]->x(), bodies[0]->x() + 8);
    EXPECT_EQ(bodies[2]->x(), bodies[0]->x());
  }
}

TEST_F(DetailsPaneTest, ScreenshotsInBothThemes) {
  state->known_folder = KnownFolderInfo{"npm 缓存", "npm 下载的包缓存", "可以安全删除", SafetyLevel::Safe};
  // Bold, inline code, a "Risk:" label, and both "1." and "2)" numbering, so the screenshots show
  // each format the answer can take.
  state->analysis_cache.insert(
      "/r", ServerResponse{"**Purpose**: holds `cache` files\nRisk: low\n1. Delete old builds\n2) Keep configs", "m"});
  // Set once, and each theme's render bumps the version so the pane is rebuilt in that theme's
  // colours.
  state->details_path = "/r";
  for (bool light : {false, true}) {
    // Dark first, then light.
    colors = ThemeColors::for_theme(light);
    qApp->setStyleSheet(window_style_sheet(colors));
    qApp->setPalette(window_palette(colors));
    QWidget box;
    fill_as_panel(box, colors);
    box.resize(480, 900);
    view->setParent(&box);
    // Rendered after parenting, so the new widgets are created inside the box with the theme just
    // applied.
    render_new_version();
    box.show();
    QApplication::processEvents();
    QImage image = box.grab().toImage();
    // Taken out of the box before the box leaves scope, for the same ownership reason as in the
    // narrow-pane test.
    view->setParent(nullptr);
    ASSERT_FALSE(image.isNull());
    QString file = QDir(QCoreApplication::applicationDirPath())
                       .filePath(light ? QStringLiteral("details_pane_light.png") : QStringLiteral("details_pane_dark.png"));
    EXPECT_TRUE(image.save(file));
  }
  // The app's style sheet is reset so the theme used here does not carry into other tests.
  qApp->setStyleSheet(QString());
}

}  // namespace
