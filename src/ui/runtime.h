// The UI runtime: owns the state, queues messages, runs update, renders and carries out tasks.
#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <deque>
#include <memory>

#include "app/app_state.h"
#include "app/message.h"
#include "app/task.h"
#include "ui/toolkit_translation.h"

class QFileDialog;
class StallProbe;

class MainWindow;

// Where the folder picker opens: the home folder the program shows, or the user's home
// folder when that is not a folder here; never the working folder, which is "/" when the
// program is started from a desktop.
QString folder_picker_start(const AppState& state);

class Runtime : public QObject {
 public:
  // Takes the state over and builds the window (hidden until `start`). UI thread only.
  explicit Runtime(AppState state, QObject* parent = nullptr);
  ~Runtime() override;

  // Shows the window (maximised) unless `hidden`, and starts the tick.
  void start(bool hidden);

  // Queues a message; the queue is drained in a queued call, never re-entrantly.
  void post(Message message);

  // Ends the program at once, without asking: running scans and the scheduler are told to stop,
  // then the event loop ends with code 0. Nothing is saved: settings are written as they change.
  void exit_now();

  // Runs every queued message now (tests use it instead of spinning the event loop).
  void drain();

  const AppState& state() const { return m_state; }
  AppState& state_for_tests() { return m_state; }
  MainWindow* window() const { return m_window; }

 private:
  void schedule_drain();
  void run_task(const Task& task);
  void open_report_save_dialog(const std::string& file_name, const std::string& folder);
  void render();

  AppState m_state;
  std::deque<Message> m_queue;
  MainWindow* m_window = nullptr;
  QTimer m_tick;
  // Logs the UI thread's stalls of 50 ms or more to stderr while ZORVILANE_STALL_PROBE is set.
  std::unique_ptr<StallProbe> m_stall_probe;
  ToolkitTranslation m_toolkit_texts;
  // The report's save dialog, made at the first export and kept, hidden, for the next: the
  // toolkit's file dialog is slow to build.
  QPointer<QFileDialog> m_report_dialog;
  bool m_drain_scheduled = false;
  bool m_draining = false;
};
