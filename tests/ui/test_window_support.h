// Helpers of the UI tests: a runtime over a fixture state, and bounded event processing.
#pragma once

#include <QAbstractScrollArea>
#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "app/app_state.h"
#include "stats/advisor_layout.h"
#include "support/app_fixture.h"
#include "support/temp_tree.h"
#include "ui/widgets/panel.h"
#include "ui/main_window.h"
#include "ui/runtime.h"

// A runtime whose state reads its settings from `tree` and shows `home`; no threads.
inline std::unique_ptr<Runtime> make_runtime(const TempTree& tree, const std::string& home,
                                             bool test_mode = false) {
  return std::make_unique<Runtime>(make_test_state(tree, home, test_mode));
}

// A name as the views show it: between FIRST STRONG ISOLATE and POP DIRECTIONAL ISOLATE.
inline QString isolated(const QString& name) { return QChar(0x2068) + name + QChar(0x2069); }
inline std::string isolated(const char* name) { return "\u2068" + std::string(name) + "\u2069"; }

// The local application-data folder of the C: Clean fixtures' Windows profile.
inline constexpr const char* CLEANUP_FIXTURE_LOCAL = "C:\\Users\\me\\AppData\\Local";

// A runtime over `tree` whose C: Clean advisor reads the tree as that Windows profile, started
// hidden with its window shown at 1280 × 800.
inline std::unique_ptr<Runtime> start_cleanup_runtime(const TempTree& tree) {
  auto rt = make_runtime(tree, tree.root().string());
  rt->state_for_tests().services.advisor_layout =
      fixture_advisor_layout(tree.root(), [](const char* name) -> std::optional<std::string> {
        if (std::string_view(name) == "LOCALAPPDATA") return std::string(CLEANUP_FIXTURE_LOCAL);
        return std::nullopt;
      });
  rt->start(/*hidden=*/true);
  rt->window()->showNormal();
  rt->window()->resize(1280, 800);
  return rt;
}

// Records what a view posts.
struct Recorder {
  std::vector<Message> messages;
  PostFn fn() {
    return [this](Message m) { messages.push_back(std::move(m)); };
  }
  template <class T>
  std::vector<T> of() const {
    std::vector<T> out;
    for (const auto& m : messages) {
      if (const auto* v = std::get_if<T>(&m.value)) out.push_back(*v);
    }
    return out;
  }
};

// Processes events until `done` holds or `ms` pass. Returns `done()`.
inline bool process_until(const std::function<bool()>& done, int ms = 10000) {
  QElapsedTimer timer;
  timer.start();
  while (!done() && timer.elapsed() < ms) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return done();
}

// The real window at 1280 × 800 over the files of `t`, driven by real input events.
class LiveWindow : public ::testing::Test {
 protected:
  // Starts the runtime on `t` with `ops` as its file operations (a Trash inside the fixture).
  void start_window(FileSystemOpsPtr ops) {
    rt = make_runtime(t, t.root().string());
    rt->state_for_tests().file_system = std::move(ops);
    rt->start(/*hidden=*/true);
    window()->showNormal();
    window()->resize(1280, 800);
    QApplication::setActiveWindow(window());
    rt->drain();
  }

  MainWindow* window() const { return rt->window(); }
  const AppState& state() const { return rt->state(); }

  // The shown widget of that name: one a render replaced may linger until its deletion.
  template <class W = QWidget>
  W* find(const char* name) const {
    W* any = nullptr;
    for (W* w : window()->findChildren<W*>(QString::fromUtf8(name))) {
      if (w->isVisible()) return w;
      any = w;
    }
    return any;
  }

  // Drains and processes events until `done` holds (bounded).
  bool settle(const std::function<bool()>& done) {
    return process_until([&] {
      rt->drain();
      return done();
    });
  }

  // The centre of row `i` of the file list, in its viewport.
  QPoint row_point(int i) const { return QPoint(200, 52 * i + 26); }
  QWidget* rows() const { return find<QAbstractScrollArea>("browse_resource_list_scroll_y")->viewport(); }

  TempTree t;
  std::unique_ptr<Runtime> rt;
};

