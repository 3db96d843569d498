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
#include "ui/main_window.h"

namespace {

// Inside a scrollable's viewport a widget may be larger than the window: it scrolls.
bool inside_scrolled_content(const QWidget* w, const QWidget* top) {
  for (const QWidget* p = w->parentWidget(); p != nullptr && p != top; p = p->parentWidget()) {
    if (const auto* area = qobject_cast<const QAbstractScrollArea*>(p->parentWidget())) {
      if (area->viewport() == p) return true;
    }
  }
  return false;
}

std::string describe(const QWidget* w) {
  std::string out;
  for (const QWidget* p = w; p != nullptr; p = p->parentWidget()) {
    std::string name = p->objectName().toStdString();
    out = std::string(p->metaObject()->className()) + (name.empty() ? "" : "#" + name) + (out.empty() ? "" : "/" + out);
  }
  return out;
}

// Problems of one window: widgets past its edges, labels whose text needs more room.
std::vector<std::string> fit_problems(MainWindow* window, QWidget* files_tab) {
  std::vector<std::string> problems;
  QRect bounds = window->rect();
  for (QWidget* w : files_tab->findChildren<QWidget*>()) {
    if (!w->isVisibleTo(window) || w->width() <= 0 || w->height() <= 0) continue;
    if (!inside_scrolled_content(w, window)) {
      QRect r(w->mapTo(window, QPoint(0, 0)), w->size());
      if (!bounds.contains(r)) {
        problems.push_back(describe(w) + " reaches past the window: " + std::to_string(r.right()) + "," +
                           std::to_string(r.bottom()));
      }
    }
    auto* label = qobject_cast<QLabel*>(w);
    if (label == nullptr || label->text().isEmpty()) continue;
    QFontMetrics fm(label->font());
    // The text's width against the room inside the label's margins; its lines' height against
    // the whole label, as a line may reach into a thin margin without being cut.
    QRect room = label->contentsRect();
    if (label->wordWrap()) {
      int needed = fm.boundingRect(room, Qt::TextWordWrap, label->text()).height();
      if (needed > label->height()) {
        problems.push_back(describe(w) + " \"" + label->text().toStdString() + "\" needs " + std::to_string(needed) +
                           " px of height, has " + std::to_string(room.height()));
      }
    } else if (QSize needed = fm.boundingRect(QRect(0, 0, 1 << 20, 1 << 20), 0, label->text()).size();
               needed.width() > room.width() || needed.height() > label->height()) {
      problems.push_back(describe(w) + " \"" + label->text().toStdString() + "\" needs " +
                         std::to_string(needed.width()) + "x" + std::to_string(needed.height()) + " px, has " +
                         std::to_string(room.width()) + "x" + std::to_string(room.height()));
    }
  }
  return problems;
}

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
  return fit_problems(w, w->findChild<QWidget*>(QStringLiteral("content_view"))->parentWidget());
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
