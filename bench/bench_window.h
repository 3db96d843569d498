// The window the UI benchmarks drive: the real runtime over a throw-away settings folder, no
// background threads, shown offscreen at 1280 × 800. Build it after the BenchApp.
#pragma once

#include <QApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <vector>

#include "app/app_state.h"
#include "ui/main_window.h"
#include "ui/runtime.h"
#include "ui/theme/fonts.h"

// The application of a UI benchmark: offscreen unless another platform is asked for, with the
// program's fonts installed. Made first in main, before the window.
struct BenchApp {
  QApplication app;

  BenchApp(int& argc, char** argv) : app(offscreen_unless_asked(argc), argv) { install_fonts(); }

 private:
  static int& offscreen_unless_asked(int& argc) {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    return argc;
  }
};

struct BenchWindow {
  QTemporaryDir data;
  std::unique_ptr<Runtime> rt;

  BenchWindow() {
    AppEnvironment env;
    env.start_threads = false;
    env.data_dir = data.path().toStdString();
    env.home = "/bench";
    env.drives = std::vector<DriveInfo>{};
    rt = std::make_unique<Runtime>(AppState::create(env));
    rt->start(true);
    rt->window()->showNormal();
    rt->window()->resize(1280, 800);
    rt->state_for_tests().window_size = {1280, 800};
  }
};

using Clock = std::chrono::steady_clock;

inline double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

inline double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}
