// The UI runtime.
#include "ui/runtime.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QLineEdit>
#include <QScrollBar>

#include "app/busy_flag.h"
#include "app/update.h"
#include "ui/main_window.h"

Runtime::Runtime(AppState state, QObject* parent) : QObject(parent), m_state(std::move(state)) {
  m_window = new MainWindow([this](Message m) { post(std::move(m)); });
  m_tick.setInterval(TICK_INTERVAL_MS);
  connect(&m_tick, &QTimer::timeout, this, [this] {
    if (BUSY_FLAG.load(std::memory_order_relaxed)) post(Message::Tick{});
  });
}

Runtime::~Runtime() {
  m_state.stop_background_work();
  delete m_window;
}

void Runtime::start(bool hidden) {
  render();
  m_window->show_initially(hidden);
  m_tick.start();
}

void Runtime::post(Message message) {
  m_queue.push_back(std::move(message));
  schedule_drain();
}

void Runtime::exit_now() {
  m_state.stop_background_work();
  QApplication::exit(0);
}

void Runtime::schedule_drain() {
  if (m_drain_scheduled || m_draining) return;
  m_drain_scheduled = true;
  QMetaObject::invokeMethod(this, [this] { drain(); }, Qt::QueuedConnection);
}

void Runtime::drain() {
  m_drain_scheduled = false;
  if (m_draining) return;
  m_draining = true;
  std::vector<Task> tasks;
  while (!m_queue.empty()) {
    Message m = std::move(m_queue.front());
    m_queue.pop_front();
    Task t = update(m_state, std::move(m));
    if (!t.is_none()) tasks.push_back(std::move(t));
  }
  render();
  m_draining = false;
  for (const auto& t : tasks) run_task(t);
  // Messages that tasks posted (the focus answer) are drained in the next queued call.
  if (!m_queue.empty()) schedule_drain();
}

void Runtime::render() { m_window->render(m_state); }

void Runtime::run_task(const Task& task) {
  std::visit(
      [this](const auto& t) {
        using T = std::decay_t<decltype(t)>;
        if constexpr (std::is_same_v<T, Task::FocusAndSelect>) {
          if (auto* input = m_window->findChild<QLineEdit*>(QString::fromStdString(t.id))) {
            input->setFocus(Qt::OtherFocusReason);
            input->selectAll();
          }
        } else if constexpr (std::is_same_v<T, Task::QueryFocus>) {
          auto* input = m_window->findChild<QWidget*>(QString::fromStdString(t.id));
          post(Message::PathInputFocusChanged{input != nullptr && input->hasFocus()});
        } else if constexpr (std::is_same_v<T, Task::ScrollTo>) {
          if (auto* area = m_window->findChild<QAbstractScrollArea*>(QString::fromStdString(t.id))) {
            area->verticalScrollBar()->setValue(static_cast<int>(t.y));
          }
        } else if constexpr (std::is_same_v<T, Task::WriteClipboard>) {
          QGuiApplication::clipboard()->setText(QString::fromStdString(t.text));
        } else if constexpr (std::is_same_v<T, Task::SetWindowVisible>) {
          m_window->set_visible_from_task(t.visible);
        } else if constexpr (std::is_same_v<T, Task::Exit>) {
          QApplication::exit(0);
        } else if constexpr (std::is_same_v<T, Task::PickFolder>) {
          // Native dialogs run on the UI thread; the answer comes back as a message.
          QString dir = QFileDialog::getExistingDirectory(m_window);
          std::optional<std::string> picked;
          if (!dir.isEmpty()) picked = dir.toStdString();
          post(Message::FolderPicked{t.purpose, std::move(picked)});
        } else if constexpr (std::is_same_v<T, Task::Batch>) {
          for (const auto& inner : t.tasks) run_task(inner);
        }
      },
      task.value);
}
