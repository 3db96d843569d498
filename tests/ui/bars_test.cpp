// Toolbar, sidebar, pane dividers and path bar: what they show after a render and which
// messages a press or an edit posts.
#include <QApplication>
#include <QCursor>
#include <QFontMetricsF>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/app_fixture.h"
#include "support/temp_tree.h"
#include "ui/widgets/label_button.h"
#include "ui/widgets/pane_divider.h"
#include "ui/files/path_bar_view.h"
#include "ui/files/sidebar_view.h"
#include "ui/theme/fonts.h"
#include "ui/theme/styles.h"
#include "ui/toolbar_view.h"
#include "utils/path_text.h"

namespace {

// The path bar splits the text at this system's separator, and a Windows path begins with
// its drive ("C:" leads to "C:\"), a POSIX one with the root "/". The folder's name is not
// ASCII: the texts are UTF-8, which a Windows path is not made from by itself.
#ifdef _WIN32
const std::string SEP = "\\";
const std::string HOME = "C:\\Users\\文档";
const std::string HOME_PARENT = "C:\\Users";
const std::string TOP_FOLDER = "C:\\tmp";
const std::vector<QString> HOME_CRUMBS = {"C:", "Users", "文档"};
const std::string LONG_PATH = "C:\\tmp\\ha\\data\\Projects\\an_extremely_long_folder_name_for_the_list_that_keeps_going";
#else
const std::string SEP = "/";
const std::string HOME = "/home/文档";
const std::string HOME_PARENT = "/home";
const std::string TOP_FOLDER = "/tmp";
const std::vector<QString> HOME_CRUMBS = {"/", "home", "文档"};
const std::string LONG_PATH = "/tmp/ha/data/Projects/an_extremely_long_folder_name_for_the_list_that_keeps_going";
#endif

// A panel shown alone with the window's style sheet, recording what it posts.
class BarsTest : public ::testing::Test {
 protected:
  static AppState make_state(const TempTree& t) { return make_test_state(t, "/home/bob"); }

  void SetUp() override { use_theme(false); }

  void use_theme(bool light) {
    state.light_theme = light;
    colors = ThemeColors::for_theme(light);
    QApplication::setPalette(window_palette(colors));
    qApp->setStyleSheet(window_style_sheet(colors));
  }

  PostFn recorder() {
    return [this](Message m) { posted.push_back(std::move(m)); };
  }

  template <class V>
  std::unique_ptr<V> shown(int width, int height) {
    auto view = std::make_unique<V>(recorder());
    view->resize(width, height);
    view->render(state, colors);
    view->show();
    settle();
    return view;
  }

  // Lays out and paints what a render changed, and deletes the widgets it replaced.
  static void settle() {
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  template <class V>
  void render(V& view) {
    view.render(state, colors);
    settle();
  }

  // The last posted message, which must be of kind T.
  template <class T>
  T last() {
    if (posted.empty()) {
      ADD_FAILURE() << "nothing was posted";
      return T{};
    }
    const T* m = std::get_if<T>(&posted.back().value);
    if (m == nullptr) {
      ADD_FAILURE() << "posted kind " << posted.back().value.index();
      return T{};
    }
    return *m;
  }

  template <class W = LabelButton>
  W* find(QWidget& root, const QString& name) {
    auto* w = root.findChild<W*>(name);
    EXPECT_NE(w, nullptr) << name.toStdString();
    return w;
  }

  static bool flag(QWidget* w, const char* name) { return w != nullptr && w->property(name).toBool(); }

  static void click(QWidget* w, QPoint at = {}) {
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, at.isNull() ? w->rect().center() : at);
  }

  static void save_png(QWidget& w, const QString& name) {
    QString path = QCoreApplication::applicationDirPath() + QStringLiteral("/") + name;
    EXPECT_TRUE(w.grab().save(path)) << path.toStdString();
  }

  TempTree tree;
  AppState state = make_state(tree);
  ThemeColors colors = ThemeColors::for_theme(false);
  std::vector<Message> posted;
};

}  // namespace

TEST_F(BarsTest, ToolbarButtonsPostTheirMessagesAndStopReplacesRefreshWhileBusy) {
  auto bar = shown<ToolbarView>(1280, 60);
  const std::vector<std::pair<QString, size_t>> cases = {
      {"toolbar_scan", Message::Variant(Message::Refresh{}).index()},
      {"toolbar_files", Message::Variant(Message::ShowFiles{}).index()},
      {"toolbar_history", Message::Variant(Message::ShowHistory{}).index()},
      {"toolbar_cleanup", Message::Variant(Message::ShowCleanup{}).index()},
      {"toolbar_settings", Message::Variant(Message::OpenSettings{}).index()},
      {"toolbar_about", Message::Variant(Message::OpenAbout{}).index()},
      {"toolbar_exit", Message::Variant(Message::RequestExit{}).index()},
  };
  for (const auto& [name, kind] : cases) {
    SCOPED_TRACE(name.toStdString());
    click(find(*bar, name));
    ASSERT_FALSE(posted.empty());
    EXPECT_EQ(posted.back().value.index(), kind);
  }
  EXPECT_EQ(posted.size(), cases.size());

  // A file operation in progress shows Stop, which cancels.
  state.progress_text = "Deleting...";
  render(*bar);
  auto* scan = find(*bar, "toolbar_scan");
  EXPECT_EQ(scan->runs().at(1).text, QStringLiteral("Stop"));
  click(scan);
  last<Message::CancelScan>();
  state.progress_text.reset();
  render(*bar);
  EXPECT_EQ(scan->runs().at(1).text, QStringLiteral("Refresh"));
}

TEST_F(BarsTest, ToolbarWidthsStayInEveryLanguageAndExitSitsAtTheRightEdge) {
  auto bar = shown<ToolbarView>(1280, 60);
  const std::array<QString, 5> clean = {"C: Clean", "C盘清理", "C槽清理", "C: クリーン", "C: 정리"};
  for (Language lang : ALL_LANGUAGES) {
    SCOPED_TRACE(static_cast<int>(lang));
    state.language = lang;
    ++state.header_version;
    render(*bar);
    auto* cleanup = find(*bar, "toolbar_cleanup");
    EXPECT_EQ(cleanup->runs().at(1).text, clean[static_cast<size_t>(lang)]);
    EXPECT_EQ(cleanup->width(), 110);
    EXPECT_EQ(find(*bar, "toolbar_files")->width(), 100);
    EXPECT_EQ(find(*bar, "toolbar_scan")->geometry().left(), 8);
    EXPECT_EQ(find(*bar, "toolbar_files")->geometry().left(), 110);
    EXPECT_EQ(find(*bar, "toolbar_exit")->geometry().right(), 1280 - 8 - 1);
  }
}

TEST_F(BarsTest, ToolbarHighlightsFollowTheStateOnlyThroughItsCacheKey) {
  auto bar = shown<ToolbarView>(1280, 60);
  EXPECT_TRUE(flag(find(*bar, "toolbar_files"), "selected"));
  EXPECT_FALSE(flag(find(*bar, "toolbar_settings"), "selected"));

  // Opening Settings without a new header version keeps the toolbar that was built.
  state.settings_open = true;
  render(*bar);
  EXPECT_FALSE(flag(find(*bar, "toolbar_settings"), "selected"));
  ++state.header_version;
  render(*bar);
  EXPECT_TRUE(flag(find(*bar, "toolbar_settings"), "selected"));
  EXPECT_TRUE(flag(find(*bar, "toolbar_files"), "selected"));

  // Entering History is part of the key by itself.
  state.main_view = MainTab::History;
  render(*bar);
  EXPECT_TRUE(flag(find(*bar, "toolbar_history"), "selected"));
  EXPECT_FALSE(flag(find(*bar, "toolbar_files"), "selected"));
}

TEST(DriveUsage, RatioAndBarColour) {
  struct Case {
    std::string_view name;
    uint64_t total, free;
    float ratio;
    int color;
  };
  for (const Case& c : std::vector<Case>{
           {"empty total", 0, 0, 0.0f, ThemeColors::BAR_LOW},
           {"free above total", 100, 150, 0.0f, ThemeColors::BAR_LOW},
           {"exactly half", 100, 50, 0.5f, ThemeColors::BAR_LOW},
           {"just above half", 1000, 499, 0.501f, ThemeColors::BAR_MEDIUM},
           {"exactly 80 %", 100, 20, 0.8f, ThemeColors::BAR_MEDIUM},
           {"above 80 %", 100, 10, 0.9f, ThemeColors::BAR_HIGH},
           {"full", 100, 0, 1.0f, ThemeColors::BAR_HIGH},
       }) {
    SCOPED_TRACE(c.name);
    DriveUsage u = drive_usage(c.total, c.free);
    EXPECT_FLOAT_EQ(u.ratio, c.ratio);
    EXPECT_EQ(u.bar_color, c.color);
  }
}

TEST_F(BarsTest, DriveCardTextsAndBar) {
  ThemeColors dark = ThemeColors::for_theme(false);
  DriveCardLook full = drive_card_look({"/", 2048, 0}, Language::English, 210, dark);
  EXPECT_EQ(full.title, QStringLiteral("Disk /"));
  EXPECT_EQ(full.percent, QStringLiteral("100.0%"));
  EXPECT_EQ(full.space, QStringLiteral("Free 0 B   Total 2 KB"));
  EXPECT_EQ(full.bar, dark[ThemeColors::BAR_HIGH]);
  DriveCard card;
  card.set_look(full);
  EXPECT_DOUBLE_EQ(card.fill_width(), 210 - 44);

  DriveCardLook empty = drive_card_look({"/mnt", 0, 0}, Language::Japanese, 210, dark);
  EXPECT_EQ(empty.percent, QStringLiteral("0.0%"));
  EXPECT_EQ(empty.title, QStringLiteral("ディスク /mnt"));
  EXPECT_EQ(empty.space, QStringLiteral("空き 0 B   合計 0 B"));
  card.set_look(empty);
  EXPECT_DOUBLE_EQ(card.fill_width(), 0);

  // Too narrow for a line, the space text splits into its halves; at the narrowest sidebar the
  // title is kept, shortened with "…". Every shown line fits the card's inner width.
  DriveCardLook ja = drive_card_look({"/media/archive", 400ull << 30, 300ull << 30}, Language::Japanese, 80, dark);
  card.set_look(ja);
  const QFont title_font = ui_font(13, true), small_font = ui_font(11.5);
  for (int width : {60, 190, 400}) {
    SCOPED_TRACE(width);
    QStringList lines = card.shown_texts(width);
    ASSERT_GE(lines.size(), 2);
    EXPECT_FALSE(lines[0].isEmpty());
    EXPECT_LE(QFontMetricsF(title_font).horizontalAdvance(lines[0]), width - 20);
    for (qsizetype i = 1; i < lines.size(); ++i) EXPECT_LE(QFontMetricsF(small_font).horizontalAdvance(lines[i]), width - 20);
  }
  EXPECT_TRUE(card.shown_texts(60)[0].endsWith(QStringLiteral("…")));
  EXPECT_EQ(card.shown_texts(60).size(), 3) << "free and total on a line each";
  EXPECT_EQ(card.shown_texts(400), (QStringList{ja.title, ja.space}));
  EXPECT_GT(card.heightForWidth(60), card.heightForWidth(400)) << "the card grows with its lines";
  // A new look is laid out anew at widths the card has already given.
  card.set_look(empty);
  EXPECT_EQ(card.shown_texts(400), (QStringList{empty.title, empty.space}));
  // The percentage stays whole down to the narrowest card (the narrowest sidebar with its
  // scroll bar shown), inside the card.
  card.set_look(drive_card_look({"C:\\", 1000, 280}, Language::Japanese, 80, dark));
  EXPECT_EQ(card.look().percent, QStringLiteral("72.0%"));
  for (int width : {50, 60, 190}) {
    SCOPED_TRACE(width);
    QRectF badge = card.shown_badge(width);
    EXPECT_GE(badge.width(), std::ceil(QFontMetricsF(small_font).horizontalAdvance(card.look().percent)));
    EXPECT_GE(badge.left(), 0);
    EXPECT_LE(badge.right(), width);
  }

  // Traditional Chinese shows the Simplified card texts.
  EXPECT_EQ(drive_card_title(Language::TraditionalChinese, "/"), "磁盘 /");
  EXPECT_EQ(drive_card_space(Language::Korean, 1024, 2048), "사용 가능 1 KB   전체 2 KB");
}

TEST_F(BarsTest, SidebarHighlightsAndPresses) {
  state.current_path = "/home/bob";
  state.drives = {{"/", 100, 40}, {"/home", 100, 90}};
  state.favorites = {{"bob", "/home/bob"}, {"etc", "/etc"}, {"tmp", "/tmp"}};
  auto side = shown<SidebarView>(210, 600);

  EXPECT_TRUE(flag(find(*side, "sidebar_home"), "highlight"));
  EXPECT_FALSE(flag(find<DriveCard>(*side, "drive_card_0"), "highlight"));
  EXPECT_TRUE(flag(find<DriveCard>(*side, "drive_card_1"), "highlight"));
  EXPECT_TRUE(flag(find(*side, "favorite_0"), "highlight"));
  EXPECT_FALSE(flag(find(*side, "favorite_1"), "highlight"));
  EXPECT_EQ(find(*side, "sidebar_home")->joined_text().mid(1), QStringLiteral(" Home"));
  EXPECT_FALSE(find<QLabel>(*side, "favorites_empty")->isVisibleTo(side.get()));

  click(find(*side, "sidebar_home"));
  EXPECT_EQ(last<Message::NavigateTo>().path, Path("/home/bob"));
  click(find<DriveCard>(*side, "drive_card_0"));
  EXPECT_EQ(last<Message::NavigateTo>().path, Path("/"));
  click(find(*side, "favorite_1"));
  EXPECT_EQ(last<Message::OpenFavorite>().index, 1u);
  click(find(*side, "favorite_rename_2"));
  EXPECT_EQ(last<Message::StartFavoriteRename>().index, 2u);
  click(find(*side, "favorite_remove_0"));
  EXPECT_EQ(last<Message::RemoveFavorite>().index, 0u);

  // Highlights change only with a new sidebar version.
  state.current_path = "/etc";
  render(*side);
  EXPECT_TRUE(flag(find(*side, "favorite_0"), "highlight"));
  ++state.sidebar_version;
  render(*side);
  EXPECT_FALSE(flag(find(*side, "favorite_0"), "highlight"));
  EXPECT_TRUE(flag(find(*side, "favorite_1"), "highlight"));
  EXPECT_FALSE(flag(find(*side, "sidebar_home"), "highlight"));
  EXPECT_TRUE(flag(find<DriveCard>(*side, "drive_card_0"), "highlight"));
  EXPECT_FALSE(flag(find<DriveCard>(*side, "drive_card_1"), "highlight"));

  // A home and a drive whose names are not ASCII lead to those very folders.
  state.home_path = HOME;
  state.drives = {{HOME, 100, 40}};
  ++state.sidebar_version;
  render(*side);
  click(find(*side, "sidebar_home"));
  EXPECT_EQ(last<Message::NavigateTo>().path, path_from_utf8(HOME));
  click(find<DriveCard>(*side, "drive_card_0"));
  EXPECT_EQ(last<Message::NavigateTo>().path, path_from_utf8(HOME));
}

TEST_F(BarsTest, SidebarRenameRowKeepsItsInputWhileTyping) {
  state.favorites = {{"a", "/a"}, {"b", "/b"}, {"c", "/c"}};
  state.renaming_favorite = 1;
  state.favorite_name_input = "b";
  auto side = shown<SidebarView>(210, 600);

  auto* input = find<QLineEdit>(*side, "favorite_name_input");
  ASSERT_NE(input, nullptr);
  EXPECT_TRUE(input->isVisibleTo(side.get()));
  EXPECT_EQ(input->text(), QStringLiteral("b"));
  EXPECT_FALSE(find(*side, "favorite_rename_1")->isVisibleTo(side.get()));
  EXPECT_TRUE(find(*side, "favorite_rename_0")->isVisibleTo(side.get()));
  EXPECT_TRUE(find(*side, "favorite_remove_2")->isVisibleTo(side.get()));

  // Each edit posts the whole text; the rebuild it causes keeps the same input and cursor.
  input->setFocus();
  input->setCursorPosition(1);
  QTest::keyClicks(input, "x");
  EXPECT_EQ(last<Message::FavoriteNameChanged>().text, "bx");
  state.favorite_name_input = "bx";
  ++state.sidebar_version;
  render(*side);
  EXPECT_EQ(side->findChild<QLineEdit*>("favorite_name_input"), input);
  EXPECT_EQ(input->cursorPosition(), 2);

  QTest::keyClick(input, Qt::Key_Return);
  last<Message::ConfirmFavoriteRename>();
  click(find(*side, "favorite_confirm"));
  last<Message::ConfirmFavoriteRename>();
  click(find(*side, "favorite_cancel"));
  last<Message::CancelFavoriteRename>();

  // Once the rename ends, the row shows its buttons again.
  state.renaming_favorite.reset();
  state.favorite_name_input.clear();
  ++state.sidebar_version;
  render(*side);
  EXPECT_FALSE(input->isVisibleTo(side.get()));
  EXPECT_TRUE(find(*side, "favorite_rename_1")->isVisibleTo(side.get()));
}

TEST_F(BarsTest, SidebarWithoutFavoritesShowsTheHint) {
  state.favorites = {{"a", "/a"}};
  auto side = shown<SidebarView>(210, 600);
  state.favorites.clear();
  ++state.sidebar_version;
  render(*side);
  EXPECT_EQ(side->findChild<LabelButton*>("favorite_0"), nullptr);
  auto* hint = find<QLabel>(*side, "favorites_empty");
  EXPECT_TRUE(hint->isVisibleTo(side.get()));
  EXPECT_EQ(hint->text(), QStringLiteral("No favorites yet.\nRight-click a folder to add."));
}

TEST_F(BarsTest, PaneDividerColourAndPress) {
  PaneDivider divider(recorder(), Divider::Details);
  divider.resize(DIVIDER_WIDTH, 100);
  divider.show();
  state.dragging_divider = Divider::Sidebar;
  divider.render(state, colors);
  EXPECT_EQ(divider.color(), colors[ThemeColors::DIVIDER]);
  state.dragging_divider = Divider::Details;
  divider.render(state, colors);
  EXPECT_EQ(divider.color(), colors[ThemeColors::PRIMARY]);
  EXPECT_EQ(divider.width(), 2);

  QTest::mouseClick(&divider, Qt::RightButton);
  EXPECT_TRUE(posted.empty());
  QTest::mousePress(&divider, Qt::LeftButton);
  EXPECT_EQ(last<Message::StartDividerDrag>().divider, Divider::Details);
  QTest::mouseRelease(&divider, Qt::LeftButton);
  EXPECT_EQ(posted.size(), 1u);
}

TEST_F(BarsTest, PathBarCrumbsNavigateAndAPressBesideThemStartsEditing) {
  state.path_bar_text = HOME;
  auto bar = shown<PathBarView>(600, 32);
  EXPECT_EQ(find<QLabel>(*bar, "path_bar_root")->text(), QStringLiteral("My Computer"));
  std::vector<QString> labels;
  for (int i = 0; auto* b = bar->findChild<LabelButton*>(QStringLiteral("path_bar_crumb_%1").arg(i)); ++i) {
    labels.push_back(b->joined_text());
  }
  EXPECT_EQ(labels, HOME_CRUMBS);
  EXPECT_FALSE(flag(find(*bar, "path_bar_crumb_1"), "highlight"));
  EXPECT_TRUE(flag(find(*bar, "path_bar_crumb_2"), "highlight"));
  EXPECT_FALSE(find<QLineEdit>(*bar, "path_bar_input")->isVisibleTo(bar.get()));

  // A render of the same text keeps the crumbs it built.
  LabelButton* crumb = find(*bar, "path_bar_crumb_1");
  render(*bar);
  EXPECT_EQ(bar->findChild<QWidget*>("path_bar_crumb_1"), crumb);

  click(find(*bar, "path_bar_crumb_1"));
  EXPECT_EQ(last<Message::NavigateTo>().path, path_from_utf8(HOME_PARENT));
  click(find(*bar, "path_bar_crumb_2"));
  EXPECT_EQ(last<Message::NavigateTo>().path, path_from_utf8(HOME));
  click(find(*bar, "path_bar_up"));
  last<Message::GoUp>();
  click(find<QLabel>(*bar, "path_bar_root"));
  last<Message::StartPathEdit>();
  auto* area = find<QWidget>(*bar, "path_bar_crumbs");
  posted.clear();
  click(area, QPoint(area->width() - 5, area->height() / 2));
  last<Message::StartPathEdit>();
  EXPECT_EQ(posted.size(), 1u);
}

// A path wider than the bar is never cut at its edge: the crumbs before the shown folder's give
// way, first to last, to one "…" after the root, and when that is not enough the shown folder's
// crumb shortens with "…". A wide bar shows every crumb whole again.
TEST_F(BarsTest, PathBarFitsALongPathWithEllipses) {
  state.language = Language::Japanese;
  state.path_bar_text = LONG_PATH;
  auto bar = shown<PathBarView>(1200, 32);
  auto* area = find<QWidget>(*bar, "path_bar_crumbs");
  auto crumb = [&](int i) { return find(*bar, QStringLiteral("path_bar_crumb_%1").arg(i)); };
  auto* ellipsis = find<QLabel>(*bar, "path_bar_ellipsis");
  struct Case {
    int width;
    bool last_shortened;
    bool leading_hidden;
  };
  const Case cases[] = {{1200, false, false}, {700, false, true}, {330, true, true}, {1200, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    bar->resize(c.width, 32);
    settle();
    LabelButton* last = crumb(5);
    EXPECT_LE(last->parentWidget()->width(), area->width()) << "the row is cut at the bar's edge";
    EXPECT_LE(last->geometry().right(), area->width());
    EXPECT_EQ(last->width() < last->sizeHint().width(), c.last_shortened);
    int hidden = 0;
    for (int i = 0; i < 5; ++i) {
      if (!crumb(i)->isVisibleTo(bar.get())) {
        EXPECT_EQ(i, hidden) << "the first crumbs give way first";
        ++hidden;
      } else {
        EXPECT_EQ(crumb(i)->width(), crumb(i)->sizeHint().width()) << "leading crumbs are whole";
      }
    }
    EXPECT_EQ(hidden > 0, c.leading_hidden);
    if (c.last_shortened) {
      EXPECT_EQ(hidden, 5) << "the shown folder's crumb is cut only when alone";
    }
    EXPECT_EQ(ellipsis->isVisibleTo(bar.get()), hidden > 0);
    EXPECT_TRUE(find<QLabel>(*bar, "path_bar_root")->isVisibleTo(bar.get()));
  }
}

// A deep folder's bar makes only the crumbs it has room for, and more as it widens: whichever
// width they were made at, the crumbs shown are the last ones, as many as fit, and each opens its
// own folder.
TEST_F(BarsTest, PathBarMakesTheCrumbsItHasRoomForAndMoreAsItWidens) {
  // 63 crumbs: the three of HOME, then 60 folders; the bar holds the last 40.
  std::string deep = HOME;
  for (int i = 0; i < 60; ++i) deep += SEP + "folder";
  state.path_bar_text = deep;
  struct Shown {
    int made = 0;
    int visible = 0;
    int first_visible = -1;
  };
  auto count = [](PathBarView& bar) {
    Shown s;
    for (int i = 0; i < 63; ++i) {
      auto* crumb = bar.findChild<LabelButton*>(QStringLiteral("path_bar_crumb_%1").arg(i));
      if (crumb == nullptr) continue;
      ++s.made;
      if (!crumb->isVisibleTo(&bar)) continue;
      if (s.first_visible < 0) s.first_visible = i;
      ++s.visible;
    }
    return s;
  };
  auto bar = shown<PathBarView>(400, 32);
  Shown narrow = count(*bar);
  EXPECT_GT(narrow.visible, 0);
  EXPECT_LE(narrow.made, narrow.visible + 1) << "crumbs made that the bar has no room for";
  EXPECT_EQ(narrow.first_visible + narrow.visible, 63) << "the last crumbs are shown";
  for (int width : {900, 4000}) {
    SCOPED_TRACE(width);
    bar->resize(width, 32);
    settle();
    Shown grown = count(*bar);
    auto fresh = shown<PathBarView>(width, 32);
    EXPECT_EQ(grown.visible, count(*fresh).visible) << "a widened bar shows what one made that wide does";
    EXPECT_GT(grown.visible, narrow.visible);
    EXPECT_EQ(grown.first_visible + grown.visible, 63);
  }
  EXPECT_EQ(count(*bar).visible, 40) << "every crumb held shows on a wide bar";
  EXPECT_TRUE(find<QLabel>(*bar, "path_bar_ellipsis")->isVisibleTo(bar.get())) << "for the crumbs never held";
  // A crumb made as the bar widened opens its own folder.
  click(find(*bar, "path_bar_crumb_23"));
  std::string folder = HOME;
  for (int i = 0; i < 21; ++i) folder += SEP + "folder";
  EXPECT_EQ(last<Message::NavigateTo>().path, path_from_utf8(folder));
}

// The shown folder's crumb is drawn whole while the crumbs before it can give way: a deep
// folder's bar would otherwise fill with the folders above it and cut its own name to "…".
TEST_F(BarsTest, PathBarKeepsTheShownFoldersCrumbWholeBeforeTheOthers) {
  std::string deep = HOME;
  for (int i = 0; i < 60; ++i) deep += SEP + "folder";
  state.path_bar_text = deep + SEP + "the folder shown, named at some length";
  auto shown_crumb = [&](PathBarView& bar, int i) {
    auto* crumb = bar.findChild<LabelButton*>(QStringLiteral("path_bar_crumb_%1").arg(i));
    return crumb != nullptr && crumb->isVisibleTo(&bar);
  };
  auto bar = shown<PathBarView>(600, 32);
  auto* last = find(*bar, "path_bar_crumb_63");
  EXPECT_GE(last->width(), last->sizeHint().width()) << "cut while folders above it are shown";
  EXPECT_TRUE(shown_crumb(*bar, 62)) << "the room left holds the folders just above it";
  // Too narrow for even that crumb: it is cut, and no other crumb is shown beside it.
  bar->resize(200, 32);
  settle();
  EXPECT_LT(last->width(), last->sizeHint().width());
  EXPECT_FALSE(shown_crumb(*bar, 62));
}

// Entering the edit mode hides the crumbs as they stand, without fitting them crumb by crumb to
// the room beside the field on the way: work the window would wait for on a deep folder.
TEST_F(BarsTest, PathBarEditModeLeavesTheCrumbsAsFitted) {
  state.path_bar_text = LONG_PATH;
  auto bar = shown<PathBarView>(900, 32);
  auto crumb = [&](int i) { return find(*bar, QStringLiteral("path_bar_crumb_%1").arg(i)); };
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(crumb(i)->isVisibleTo(bar.get())) << i;
  state.editing_path = true;
  render(*bar);
  settle();
  EXPECT_TRUE(find<QLineEdit>(*bar, "path_bar_input")->isVisibleTo(bar.get()));
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(crumb(i)->isVisibleTo(crumb(i)->parentWidget())) << i;
}

TEST_F(BarsTest, PathBarEmptyTextAndLanguages) {
  state.path_bar_text = "";
  state.language = Language::Korean;
  auto bar = shown<PathBarView>(600, 32);
  EXPECT_EQ(find<QLabel>(*bar, "path_bar_root")->text(), QStringLiteral("내 PC"));
  EXPECT_EQ(bar->findChild<LabelButton*>("path_bar_crumb_0"), nullptr);
  click(find<QLabel>(*bar, "path_bar_root"));
  last<Message::StartPathEdit>();

  const std::array<QString, 5> roots = {"My Computer", "此电脑", "本機", "マイコンピュータ", "내 PC"};
  for (Language lang : ALL_LANGUAGES) {
    state.language = lang;
    render(*bar);
    EXPECT_EQ(bar->findChild<QLabel*>("path_bar_root")->text(), roots[static_cast<size_t>(lang)]);
  }
}

// A deep folder's path, longer than the 32,767 characters a text input takes by default, is
// edited whole; a render that brings the text the input already holds leaves the input alone
// (its text is not set again, so the cursor stays where the user put it).
TEST_F(BarsTest, PathBarEditsAPathPastTheInputsDefaultLengthAndKeepsItAcrossRenders) {
  std::string deep = HOME;
  while (deep.size() < 40'000) deep += SEP + "folder";
  state.path_bar_text = deep;
  state.editing_path = true;
  auto bar = shown<PathBarView>(600, 32);
  render(*bar);
  auto* input = find<QLineEdit>(*bar, "path_bar_input");
  EXPECT_EQ(input->text().toStdString(), deep) << "the whole path, not its first 32,767 characters";

  input->setFocus();
  input->end(false);
  QTest::keyClicks(input, QStringLiteral("x"));
  EXPECT_EQ(last<Message::PathInputChanged>().text, deep + "x");
  state.path_bar_text = deep + "x";
  input->setCursorPosition(7);
  for (int tick = 0; tick < 3; ++tick) render(*bar);
  EXPECT_EQ(input->cursorPosition(), 7) << "the text was set again";
  EXPECT_EQ(input->text().toStdString(), deep + "x");

  // A text the state changes (Escape, a folder opened meanwhile) is taken.
  state.path_bar_text = HOME;
  render(*bar);
  EXPECT_EQ(input->text().toStdString(), HOME);
}

TEST_F(BarsTest, PathBarEditModePostsEditsAndSubmit) {
  state.path_bar_text = HOME;
  auto bar = shown<PathBarView>(600, 32);
  state.editing_path = true;
  render(*bar);
  auto* input = find<QLineEdit>(*bar, "path_bar_input");
  EXPECT_TRUE(input->isVisibleTo(bar.get()));
  EXPECT_FALSE(find<QWidget>(*bar, "path_bar_crumbs")->isVisibleTo(bar.get()));
  EXPECT_EQ(input->text(), QString::fromStdString(HOME));

  input->setFocus();
  input->end(false);
  QTest::keyClicks(input, QString::fromStdString(SEP + "x"));
  EXPECT_EQ(last<Message::PathInputChanged>().text, HOME + SEP + "x");
  // The state catches up with the input; the render leaves text and cursor alone.
  state.path_bar_text = HOME + SEP + "x";
  posted.clear();
  render(*bar);
  EXPECT_EQ(input->cursorPosition(), QString::fromStdString(state.path_bar_text).size());
  EXPECT_TRUE(posted.empty());
  QTest::keyClick(input, Qt::Key_Return);
  last<Message::SubmitPath>();

  // Leaving edit mode shows the crumbs of the text again.
  state.editing_path = false;
  state.path_bar_text = TOP_FOLDER;
  render(*bar);
  EXPECT_FALSE(input->isVisibleTo(bar.get()));
  LabelButton* top = find(*bar, "path_bar_crumb_1");
  ASSERT_NE(top, nullptr);
  EXPECT_EQ(top->joined_text(), QStringLiteral("tmp"));
}

TEST_F(BarsTest, ScreenshotsInBothThemes) {
  state.current_path = "/home/bob/projects";
  state.path_bar_text = state.current_path;
  state.drives = {{"/", 500ull << 30, 60ull << 30}, {"/home", 1000ull << 30, 700ull << 30},
                  {"/mnt/backup", 2000ull << 30, 900ull << 30}};
  state.favorites = {{"projects", "/home/bob/projects"}, {"Downloads", "/home/bob/Downloads"}};
  state.settings_open = true;
  QCursor::setPos(5000, 5000);  // no button hovered
  for (bool light : {false, true}) {
    use_theme(light);
    QString theme = light ? QStringLiteral("light") : QStringLiteral("dark");
    auto bar = shown<ToolbarView>(1280, 60);
    save_png(*bar, QStringLiteral("bars_toolbar_%1.png").arg(theme));
    state.language = Language::Korean;
    ++state.header_version;
    render(*bar);
    save_png(*bar, QStringLiteral("bars_toolbar_ko_%1.png").arg(theme));
    state.language = Language::English;

    QWidget side_box;
    side_box.setObjectName("sidebar_box");
    side_box.setAttribute(Qt::WA_StyledBackground, true);
    side_box.setStyleSheet(QStringLiteral("#sidebar_box { background: %1; }").arg(css_color(colors, ThemeColors::PANEL)));
    side_box.resize(static_cast<int>(state.sidebar_width), 420);
    auto* side = new SidebarView(recorder(), &side_box);
    side->resize(side_box.size());
    state.renaming_favorite = 1;
    state.favorite_name_input = "Downloads";
    side->render(state, colors);
    side_box.show();
    settle();
    save_png(side_box, QStringLiteral("bars_sidebar_%1.png").arg(theme));
    state.renaming_favorite.reset();

    auto path = shown<PathBarView>(700, 32);
    save_png(*path, QStringLiteral("bars_path_bar_%1.png").arg(theme));
    state.editing_path = true;
    render(*path);
    save_png(*path, QStringLiteral("bars_path_bar_edit_%1.png").arg(theme));
    state.editing_path = false;
  }
}
