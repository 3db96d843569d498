// The real window at small, middle and large sizes, in Latin and CJK languages and both
// themes: nothing of the Files tab reaches past the window and no label is narrower than its
// text. Measured from the widgets' geometry and font metrics; the pictures are saved for a
// person to look at.
#include <QAbstractScrollArea>
#include <QDir>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "test_window_support.h"
#include "window_fit_support.h"
#include "ui/main_window.h"

namespace {

struct Look {
  const char* name;
  Language language;
};

// Shows the "--ui-test" tree in the real window at `size`, with the details pane on the folder
// itself; `adjust` changes the state before the first frame. Saves the picture as `name`.
std::vector<std::string> shown_problems(const std::string& name, QSize size, const std::function<void(AppState&)>& adjust) {
  TempTree t;
  auto rt = make_runtime(t, "/virtual/home", /*test_mode=*/true);
  AppState& s = rt->state_for_tests();
  adjust(s);
  rt->start(/*hidden=*/true);
  MainWindow* w = rt->window();
  w->showNormal();
  w->resize(size);
  rt->post(Message::WindowResized{static_cast<float>(size.width()), static_cast<float>(size.height())});
  rt->post(Message::Refresh{});
  rt->drain();
  if (!s.scan_tree) return {"no tree was shown"};
  s.details_path = s.current_path;
  s.details_version += 1;
  s.sidebar_version += 1;
  rt->post(Message::WindowResized{static_cast<float>(size.width()), static_cast<float>(size.height())});
  rt->drain();
  QCoreApplication::processEvents();
  if (w->size() != size) return {"the window is not at its size"};
  if (w->findChild<QWidget*>(QStringLiteral("details_content")) == nullptr) return {"the details pane shows no folder"};
  w->grab().save(QDir::current().filePath(QString::fromStdString(name + ".png")));
  return fit::fit_problems(w, w->findChild<QWidget*>(QStringLiteral("content_view"))->parentWidget());
}

}  // namespace

TEST(WindowFit, FilesTabStaysInsideTheWindowAtEverySizeLanguageAndTheme) {
  const Look looks[] = {{"en", Language::English}, {"ja", Language::Japanese}, {"ko", Language::Korean}};
  const QSize sizes[] = {{800, 400}, {1024, 700}, {1600, 1000}};
  for (const Look& look : looks) {
    for (bool light : {false, true}) {
      for (QSize size : sizes) {
        std::string name = std::string("window_fit_") + look.name + (light ? "_light_" : "_dark_") +
                           std::to_string(size.width()) + "x" + std::to_string(size.height());
        SCOPED_TRACE(name);
        auto problems = shown_problems(name, size, [&](AppState& s) {
          s.light_theme = light;
          s.language = look.language;
        });
        for (const std::string& p : problems) ADD_FAILURE() << p;
      }
    }
  }
}

// The narrowest sidebar beside the widest details pane in the smallest window: the panes give
// way and the sidebar's texts shorten or wrap, with and without favourites.
TEST(WindowFit, NarrowestSidebarAndWidestPaneAtTheMinimumSize) {
  for (bool with_favorite : {false, true}) {
    std::string name = std::string("window_fit_narrow_sidebar") + (with_favorite ? "_favorite" : "");
    SCOPED_TRACE(name);
    auto problems = shown_problems(name, {800, 400}, [&](AppState& s) {
      s.language = Language::Japanese;
      s.sidebar_width = 400;
      s.details_width = 500;
      if (with_favorite) s.favorites.push_back(Favorite{"ドキュメントと写真", "/virtual/home/docs"});
    });
    for (const std::string& p : problems) ADD_FAILURE() << p;
    problems = shown_problems(name + "_80", {800, 400}, [&](AppState& s) {
      s.language = Language::Japanese;
      s.sidebar_width = 80;
      if (with_favorite) s.favorites.push_back(Favorite{"ドキュメントと写真", "/virtual/home/docs"});
    });
    for (const std::string& p : problems) ADD_FAILURE() << p;
  }
}
