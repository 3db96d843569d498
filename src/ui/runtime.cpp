// The UI runtime.
#include "ui/runtime.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileDialog>
#include <QLineEdit>
#include <QPointer>
#include <QScrollBar>

#include <cstdio>
#include <cstdlib>

#include "app/busy_flag.h"
#include "app/update.h"
#include "ui/main_window.h"
#include "ui/stall_probe.h"
#include "ui/theme/app_icon.h"
#include "ui/theme/theme_colors.h"

namespace {
// The report's logo: the application icon in the light palette the page uses.
constexpr int REPORT_LOGO_PX = 880;
}  // namespace

QString folder_picker_start(const AppState& state) {
  QString home = QString::fromStdString(state.home_path);
  if (!home.isEmpty() && QFileInfo(home).isDir()) return home;
  return QDir::homePath();
}

Runtime::Runtime(AppState state, QObject* parent) : QObject(parent), m_state(std::move(state)) {
  m_window = new MainWindow([this](Message m) { post(std::move(m)); });
  m_state.services.render_report_logo = [primary = ThemeColors::for_theme(true)[ThemeColors::PRIMARY]] {
    return app_icon_png(REPORT_LOGO_PX, primary);
  };
  // A worker's wake call reaches the UI thread as a queued call that checks the runtime is
  // still there before it posts.
  m_state.services.wake = [self = QPointer<Runtime>(this)] {
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr) return;
    QMetaObject::invokeMethod(
        app, [self] {
          if (self) self->post(Message::Tick{});
        },
        Qt::QueuedConnection);
  };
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
  if (std::getenv("ZORVILANE_STALL_PROBE") != nullptr) {
    m_stall_probe = std::make_unique<StallProbe>(5, [](double ms) {
      std::fprintf(stderr, "UI thread stall: %.1f ms\n", ms);
      std::fflush(stderr);
    });
  }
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

void Runtime::render() {
  // The toolkit's texts follow the UI language from the first frame on.
  m_toolkit_texts.apply(m_state.language);
  m_window->render(m_state);
}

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
          // While another application is active no widget here has the focus; the input still
          // is the window's focus widget and gets it back, with what was typed.
          bool focused = input != nullptr && input->isVisible() &&
                         (input->hasFocus() || (!m_window->isActiveWindow() && m_window->focusWidget() == input));
          post(Message::PathInputFocusChanged{focused});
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
          QString dir = QFileDialog::getExistingDirectory(m_window, QString(), folder_picker_start(m_state));
          std::optional<std::string> picked;
          if (!dir.isEmpty()) picked = dir.toStdString();
          post(Message::FolderPicked{t.purpose, std::move(picked)});
        } else if constexpr (std::is_same_v<T, Task::SaveReportFile>) {
          // Built in a turn of its own: the window first shows the press, and the dialog's
          // build (the toolkit's file dialog is the slowest widget it makes) does not add to the
          // render's.
          QMetaObject::invokeMethod(
              this, [this, name = t.file_name, folder = t.folder] { open_report_save_dialog(name, folder); },
              Qt::QueuedConnection);
        } else if constexpr (std::is_same_v<T, Task::Batch>) {
          for (const auto& inner : t.tasks) run_task(inner);
        }
      },
      task.value);
}

void Runtime::open_report_save_dialog(const std::string& file_name, const std::string& folder) {
  // Not modal: the window keeps working while the dialog is open; the export counts as
  // running until its answer arrives, so a second dialog never opens.
  if (!m_report_dialog) {
    auto* dialog = new QFileDialog(m_window);
    dialog->setObjectName("report_save_dialog");
    dialog->setWindowModality(Qt::NonModal);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setNameFilter("HTML (*.html)");
    dialog->setDefaultSuffix("html");
    connect(dialog, &QFileDialog::finished, this, [this, dialog](int result) {
      std::optional<std::string> chosen;
      QStringList files = dialog->selectedFiles();
      if (result == QDialog::Accepted && !files.isEmpty()) chosen = QFile::encodeName(files.first()).toStdString();
      post(Message::ReportFileChosen{std::move(chosen)});
    });
    m_report_dialog = dialog;
  }
  m_report_dialog->setDirectory(QString::fromStdString(folder));
  m_report_dialog->selectFile(QString::fromStdString(file_name));
  m_report_dialog->show();
}
