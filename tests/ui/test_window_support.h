// Helpers of the UI tests: a runtime over a fixture state, and bounded event processing.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>

#include <functional>
#include <memory>

#include "app/app_state.h"
#include "support/app_fixture.h"
#include "support/temp_tree.h"
#include "ui/widgets/panel.h"
#include "ui/runtime.h"

// A runtime whose state reads its settings from `tree` and shows `home`; no threads.
inline std::unique_ptr<Runtime> make_runtime(const TempTree& tree, const std::string& home,
                                             bool test_mode = false) {
  return std::make_unique<Runtime>(make_test_state(tree, home, test_mode));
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
