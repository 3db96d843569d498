// The About dialog: when it shows, what its buttons and links send, and the update notice.
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "ui/dialogs/about_dialog.h"
#include "ui/main_window.h"
#include "ui/overlays/overlay_view.h"
#include "ui/theme/styles.h"
#include "test_window_support.h"

namespace {

// The state's home folder is the temporary tree's root, so every test starts from an empty folder
// of its own.
AppState make_state(const TempTree& tree) { return make_test_state(tree, tree.root().string()); }

// Returns the OpenExternal target, or a marker text for any other message kind, so a wrong kind
// fails the comparison with a readable value instead of crashing.
std::string external_target(const Message& m) {
  const auto* open = std::get_if<Message::OpenExternal>(&m.value);
  return open != nullptr ? open->target : std::string("<not OpenExternal>");
}

class About : public ::testing::Test {
 protected:
  void SetUp() override {
    // The window style sheet is set before any widget is built, so the dialog is laid out and
    // coloured as the real window would do it.
    qApp->setStyleSheet(window_style_sheet(colors));
    root.resize(1000, 700);
    // The overlay and the About panel post into the same vector, so each test sees every message
    // from either source in the order it was sent.
    overlay = new OverlayView([this](Message m) { posted.push_back(std::move(m)); }, &root);
    overlay->set_dialog_panel(OverlayKind::About,
                              new AboutDialog([this](Message m) { posted.push_back(std::move(m)); }));
    // The overlay covers the whole 1000×700 root, and centring is checked against that area.
    overlay->setGeometry(root.rect());
    root.show();
  }

  void render() {
    overlay->render(state, colors);
    // Deferred deletes are flushed so that widgets replaced by this render are destroyed before
    // findChild looks for them; a stale child could otherwise be found first.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
  }

  // Returns null while the panel has not been built, and every find below depends on that.
  QWidget* dialog() const { return overlay->findChild<QWidget*>(QStringLiteral("about_dialog")); }

  template <class T = QPushButton>
  T* find(const char* name) const {
    QWidget* d = dialog();
    // Returns null rather than dereferencing a missing panel, so a test can assert that a widget
    // is absent.
    return d == nullptr ? nullptr : d->findChild<T*>(QString::fromUtf8(name));
  }

  TempTree tree;
  AppState state = make_state(tree);
  // for_theme(true) gives the light palette, the same argument the settings test passes when
  // light_theme is set.
  ThemeColors colors = ThemeColors::for_theme(true);
  QWidget root;
  OverlayView* overlay = nullptr;
  std::vector<Message> posted;
};

TEST_F(About, ShowsOnlyWhileOpenAndCentresThePanel) {
  render();
  // Nothing is shown until about_open is set.
  EXPECT_EQ(overlay->shown(), OverlayKind::None);
  state.about_open = true;
  render();
  EXPECT_EQ(overlay->shown(), OverlayKind::About);
  ASSERT_NE(dialog(), nullptr);
  ASSERT_TRUE(dialog()->isVisible());
  // The panel has a fixed width of 580 pixels, whatever the width of the root.
  EXPECT_EQ(dialog()->width(), 580);
  QPoint centre = dialog()->mapTo(overlay, dialog()->rect().center());
  // The centre of 1000×700 is (500, 350); two pixels of tolerance allow for rounding when the
  // layout splits an odd remainder.
  EXPECT_NEAR(centre.x(), 500, 2);
  EXPECT_NEAR(centre.y(), 350, 2);
  EXPECT_EQ(find<QLabel>("about_name")->text(), QStringLiteral("Zorvilane v1.0.8"));
  EXPECT_EQ(find<QLabel>("about_title")->text(), QStringLiteral("About"));

  state.about_open = false;
  render();
  // Passes if either the overlay or the panel is hidden.
  EXPECT_FALSE(overlay->isVisible() && dialog()->isVisible());
}

TEST_F(About, CloseButtonBackdropAndLinksPostTheirMessages) {
  state.about_open = true;
  render();
  QTest::mouseClick(find("about_close"), Qt::LeftButton);
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<Message::CloseAbout>(posted[0].value));

  // A press inside the panel does nothing; one on the dimmed backdrop closes.
  posted.clear();
  // (300, 150) lies inside the 580-wide panel, so the press must be swallowed and not treated as a
  // backdrop press.
  QTest::mouseClick(dialog(), Qt::LeftButton, {}, QPoint(300, 150));
  EXPECT_TRUE(posted.empty());
  QWidget* backdrop = overlay->findChild<QWidget*>(QStringLiteral("about_backdrop"));
  ASSERT_NE(backdrop, nullptr);
  // With the panel centred, its left edge is near x = 210, so (10, 10) is on the backdrop.
  QTest::mouseClick(backdrop, Qt::LeftButton, {}, QPoint(10, 10));
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<Message::CloseAbout>(posted[0].value));

  posted.clear();
  QPushButton* site = find("about_website");
  QPushButton* support = find("about_support");
  ASSERT_NE(site, nullptr);
  ASSERT_NE(support, nullptr);
  EXPECT_EQ(site->text().toStdString(), about_web_host());
  EXPECT_EQ(support->text().toStdString(), about_support_email());
  EXPECT_EQ(site->cursor().shape(), Qt::PointingHandCursor);
  QTest::mouseClick(site, Qt::LeftButton);
  QTest::mouseClick(support, Qt::LeftButton);
  // The site is clicked before the support button, so its message is at index 0.
  ASSERT_EQ(posted.size(), 2u);
  EXPECT_EQ(external_target(posted[0]), "https://" + std::string(about_web_host()));
  EXPECT_EQ(external_target(posted[1]), "mailto:" + std::string(about_support_email()));
}

TEST_F(About, UpdateNoticeAppearsOnlyWithAnAddressInTheLanguageAndDangerColour) {
  state.about_open = true;
  render();
  // Without update_url the notice button is not created at all, so the lookup returns null.
  EXPECT_EQ(find("about_update"), nullptr);

  state.update_url = "https://zorvilane.example/download/1.1.0";
  state.language = Language::Japanese;
  render();
  QPushButton* notice = find("about_update");
  ASSERT_NE(notice, nullptr);
  EXPECT_TRUE(notice->isVisible());
  EXPECT_EQ(notice->text(), QStringLiteral("新しいバージョンが利用可能"));
  // The notice is drawn in the theme's DANGER colour through its palette.
  EXPECT_EQ(notice->palette().color(QPalette::ButtonText), colors[ThemeColors::DANGER]);
  QTest::mouseClick(notice, Qt::LeftButton);
  ASSERT_EQ(posted.size(), 1u);
  // The click opens the stored address exactly as given.
  EXPECT_EQ(external_target(posted[0]), "https://zorvilane.example/download/1.1.0");

  state.update_url.reset();
  render();
  // Resetting the address removes the notice on the next render.
  EXPECT_EQ(find("about_update"), nullptr);
}

TEST_F(About, TextsFollowTheLanguageWithTraditionalChineseShowingSimplified) {
  state.about_open = true;
  // Only the Windows build calls the program a Windows analyser.
  struct Case {
    Language language;
    const char* title;
    const char* description;
    const char* windows_description;
  };
  // The Traditional Chinese case expects the same texts as the Simplified one.
  for (const Case& c : {Case{Language::English, "About", "Disk space analyzer", "Windows disk space analyzer"},
                        Case{Language::SimplifiedChinese, "关于", "磁盘空间分析工具", "Windows 磁盘空间分析工具"},
                        Case{Language::TraditionalChinese, "关于", "磁盘空间分析工具", "Windows 磁盘空间分析工具"},
                        Case{Language::Japanese, "について", "ディスク容量分析ツール", "Windows ディスク容量分析ツール"},
                        Case{Language::Korean, "정보", "디스크 공간 분석 도구", "Windows 디스크 공간 분석 도구"}}) {
    // Tags each failure with the case's title, because the loop runs every language in one test.
    SCOPED_TRACE(c.title);
    state.language = c.language;
    render();
    EXPECT_EQ(find<QLabel>("about_title")->text(), QString::fromUtf8(c.title));
#ifdef _WIN32
    EXPECT_EQ(find<QLabel>("about_description")->text(), QString::fromUtf8(c.windows_description));
#else
    EXPECT_EQ(find<QLabel>("about_description")->text(), QString::fromUtf8(c.description));
#endif
    EXPECT_EQ(find<QLabel>("about_name")->text(), QStringLiteral("Zorvilane v1.0.8"));
  }
}

// Through the whole window: the toolbar's message opens it, the close button shuts it, and a
// picture of both themes (the light one in Japanese, whose description wraps) is left in the
// build folder for a person to look at.
TEST(AboutWindow, OpensAndClosesInTheWindowInBothThemes) {
  // Each theme gets a fresh tree and runtime, so nothing carried over from the dark pass can
  // affect the light one.
  for (bool light : {false, true}) {
    TempTree t;
    auto rt = make_runtime(t, "/virtual/home", /*test_mode=*/true);
    rt->state_for_tests().light_theme = light;
    if (light) rt->state_for_tests().language = Language::Japanese;
    // An update address is set so the screenshot also shows the notice.
    rt->state_for_tests().update_url = "https://zorvilane.example/download";
    rt->start(/*hidden=*/true);
    MainWindow* w = rt->window();
    w->showNormal();
    w->resize(1280, 800);
    // The new size is posted as a message, so the state knows the window size before the dialog
    // opens.
    rt->post(Message::WindowResized{1280, 800});
    rt->post(Message::OpenAbout{});
    rt->drain();
    QCoreApplication::processEvents();
    auto* panel = w->findChild<QWidget*>(QStringLiteral("about_dialog"));
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(panel->isVisible());
    QString file = QCoreApplication::applicationDirPath() +
                   QStringLiteral("/about_%1.png").arg(light ? "light" : "dark");
    EXPECT_TRUE(w->grab().save(file));

    QTest::mouseClick(panel->findChild<QPushButton*>(QStringLiteral("about_close")), Qt::LeftButton);
    rt->drain();
    QCoreApplication::processEvents();
    // The close click changes the state, and the panel then hides.
    EXPECT_FALSE(rt->state().about_open);
    EXPECT_FALSE(panel->isVisible());
  }
}

}  // namespace
