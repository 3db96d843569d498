// The main window, its layout and the mapping of raw input to messages.
#include "ui/main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QResizeEvent>
#include <QTextEdit>
#include <QMouseEvent>
#include <QScreen>
#include <QStackedWidget>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "app/busy_flag.h"
#include "app/view/pane_layout.h"
#include "ui/dialogs/about_dialog.h"
#include "ui/cleanup/cleanup_view.h"
#include "ui/files/content_view.h"
#include "ui/files/details_pane_view.h"
#include "ui/history/history_tab.h"
#include "ui/overlays/overlay_view.h"
#include "ui/dialogs/settings_dialog.h"
#include "ui/widgets/pane_divider.h"
#include "ui/files/sidebar_view.h"
#include "ui/status_bar_view.h"
#include "ui/theme/styles.h"
#include "ui/toolbar_view.h"

static_assert(DIVIDER_WIDTH == static_cast<int>(PANE_DIVIDER_WIDTH), "the dividers are as wide as the layout counts them");

namespace {

constexpr int RESTORED_WIDTH = 1280;
constexpr int RESTORED_HEIGHT = 800;

int32_t clamp_coordinate(double v) {
  if (std::isnan(v)) return 0;
  if (v >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  if (v <= static_cast<double>(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);  // truncation toward zero
}

// A widget that takes typed text: a key it received is text or its own editing, never a command.
bool is_text_input(const QWidget* w) {
  return qobject_cast<const QLineEdit*>(w) != nullptr || qobject_cast<const QTextEdit*>(w) != nullptr ||
         qobject_cast<const QPlainTextEdit*>(w) != nullptr || qobject_cast<const QAbstractSpinBox*>(w) != nullptr;
}

uint32_t modifier_bits(Qt::KeyboardModifiers mods) {
  uint32_t bits = 0;
  if (mods & Qt::ShiftModifier) bits |= MOD_SHIFT;
  if (mods & Qt::ControlModifier) bits |= MOD_CTRL;
  return bits;
}

}  // namespace

OverlayView* MainWindow::overlay() const { return static_cast<OverlayView*>(m_overlay); }

bool MainWindow::overlay_shown() const { return m_overlay != nullptr && overlay()->shown() != OverlayKind::None; }

MainWindow::MainWindow(PostFn post, QWidget* parent) : QMainWindow(parent), m_post(std::move(post)) {
  setWindowTitle(QStringLiteral("Zorvilane v1.0.8"));
  setMinimumSize(800, 400);
  resize(RESTORED_WIDTH, RESTORED_HEIGHT);

  m_root = new QWidget(this);
  m_root->setObjectName(QStringLiteral("root"));
  auto* column = new QVBoxLayout(m_root);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* toolbar = new ToolbarView(m_post, m_root);
  m_rule = new QFrame(m_root);
  m_rule->setFixedHeight(1);
  m_rule->setObjectName(QStringLiteral("toolbar_rule"));

  m_body = new QStackedWidget(m_root);
  m_files_body = new QWidget(m_body);
  auto* row = new QHBoxLayout(m_files_body);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  m_sidebar_box = new QWidget(m_files_body);
  m_sidebar_box->setObjectName(QStringLiteral("sidebar_box"));
  auto* sidebar_layout = new QVBoxLayout(m_sidebar_box);
  sidebar_layout->setContentsMargins(0, 0, 0, 0);
  auto* sidebar = new SidebarView(m_post, m_sidebar_box);
  sidebar_layout->addWidget(sidebar);
  auto* left_divider = new PaneDivider(m_post, Divider::Sidebar, m_files_body);
  auto* content = new ContentView(m_post, m_files_body);
  auto* right_divider = new PaneDivider(m_post, Divider::Details, m_files_body);
  m_details_box = new QWidget(m_files_body);
  m_details_box->setObjectName(QStringLiteral("details_box"));
  auto* details_layout = new QVBoxLayout(m_details_box);
  details_layout->setContentsMargins(0, 0, 0, 0);
  auto* details = new DetailsPaneView(m_post, m_details_box);
  details_layout->addWidget(details);
  row->addWidget(m_sidebar_box);
  row->addWidget(left_divider);
  // The middle takes what the two panes leave, down to nothing: its table scrolls sideways
  // and its bars clip, so a narrow window never pushes the details pane out.
  content->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  row->addWidget(content, 1);
  row->addWidget(right_divider);
  row->addWidget(m_details_box);

  auto* history = new HistoryTab(m_post, m_body);
  auto* cleanup = new CleanupView(m_post, m_body);
  m_body->addWidget(m_files_body);
  m_body->addWidget(history);
  m_body->addWidget(cleanup);

  auto* status = new StatusBarView(m_post, m_root);
  column->addWidget(toolbar);
  column->addWidget(m_rule);
  column->addWidget(m_body, 1);
  column->addWidget(status);
  setCentralWidget(m_root);

  m_overlay = new OverlayView(m_post, m_root);
  static_cast<OverlayView*>(m_overlay)->set_dialog_panel(OverlayKind::Settings, new SettingsDialog(m_post, m_overlay));
  static_cast<OverlayView*>(m_overlay)->set_dialog_panel(OverlayKind::About, new AboutDialog(m_post));
  m_overlay->hide();

  m_panels = {toolbar, sidebar, left_divider, content, right_divider, details, history, cleanup, status, m_overlay};
  qApp->installEventFilter(this);
}

void MainWindow::apply_theme(const ThemeColors& colors) {
  if (m_light == colors.light()) return;
  m_light = colors.light();
  QApplication::setPalette(window_palette(colors));
  qApp->setStyleSheet(window_style_sheet(colors));
  // The first style sheet brings back the platform's own faces for tips, menus and item views
  // (under Windows, the system's status and menu fonts). They lack the marks around names and
  // the CJK forms, and asking for one the font database does not list made the first tip read
  // every installed face. Every widget draws in the window's faces.
  if (QApplication::font("QTipLabel") != QApplication::font()) QApplication::setFont(QApplication::font());
  m_rule->setStyleSheet(QStringLiteral("background: %1;").arg(css_color(colors, ThemeColors::DIVIDER)));
  QString panel = QStringLiteral("background: %1;").arg(css_color(colors, ThemeColors::PANEL));
  m_sidebar_box->setStyleSheet(QStringLiteral("#sidebar_box { %1 }").arg(panel));
  m_details_box->setStyleSheet(QStringLiteral("#details_box { %1 }").arg(panel));
  m_sidebar_box->setAttribute(Qt::WA_StyledBackground, true);
  m_details_box->setAttribute(Qt::WA_StyledBackground, true);
}

void MainWindow::render(const AppState& state) {
  ThemeColors colors = ThemeColors::for_theme(state.light_theme);
  apply_theme(colors);
  m_dragging_divider = state.dragging_divider != Divider::None;

  m_body->setCurrentIndex(static_cast<int>(state.main_view));
  // A narrow window takes width off the panes, details pane first, so that the middle keeps
  // the list's columns and the subview buttons; the dragged widths stay in the state.
  m_pane_inputs = PaneInputs{state.sidebar_width, state.details_width, state.stats_tab};
  fit_panes(m_root->width());

  for (Panel* p : m_panels) p->render(state, colors);
  m_overlay->setGeometry(m_root->rect());
  if (m_overlay->isVisible()) m_overlay->raise();
}

void MainWindow::fit_panes(int root_width) {
  if (!m_pane_inputs) return;
  FilesPaneWidths panes = files_pane_widths(static_cast<float>(root_width), m_pane_inputs->sidebar,
                                            m_pane_inputs->details, m_pane_inputs->subview);
  for (auto [box, width] : {std::pair{m_sidebar_box, static_cast<int>(panes.sidebar)},
                            std::pair{m_details_box, static_cast<int>(panes.details)}}) {
    if (box->minimumWidth() != width || box->maximumWidth() != width) box->setFixedWidth(width);
  }
}

void MainWindow::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  if (m_overlay != nullptr) m_overlay->setGeometry(m_root->rect());
  // What the layouts asked for while they took the new size (a scroll area fitting its content,
  // a panel its filters' height) and the scroll areas' queued checks of their bars are handled
  // now, before the window is painted at that size: left to the event loop, each was another
  // layout and paint of the middle or a pane just after. A bar that comes or goes asks for one
  // more layout, hence the second round.
  for (int round = 0; round < 2; ++round) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    for (QAbstractScrollArea* area : findChildren<QAbstractScrollArea*>()) {
      if (area->isVisible()) QCoreApplication::sendPostedEvents(area, QEvent::MetaCall);
    }
  }
}

void MainWindow::show_initially(bool hidden) {
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect area = screen->availableGeometry();
    setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, QSize(RESTORED_WIDTH, RESTORED_HEIGHT), area));
  }
  if (!hidden) {
    showMaximized();
  } else if (!m_tray_available) {
    showMinimized();  // hidden without a tray would leave no way back to the window
  }
}

void MainWindow::set_visible_from_task(bool visible) {
  if (!visible) {
    if (isVisible()) m_restore_maximized = isMaximized();
    // Without a tray a hidden window could never be reached again: minimise instead.
    if (m_tray_available) hide();
    else showMinimized();
    return;
  }
  // Back as it was: a maximised window comes back maximised, a restored one restored.
  if (isMinimized()) setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
  if (!isVisible()) {
    if (m_restore_maximized) showMaximized();
    else showNormal();
  }
  raise();
  activateWindow();
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // A close request only reaches the application; it decides to hide the window.
  event->ignore();
  m_post(Message::WindowCloseRequested{});
}

bool MainWindow::map_key(QKeyEvent* key, bool pressed) {
  uint32_t mods = modifier_bits(key->modifiers());
  int k = key->key();
  // A modifier key's own event may report the state from before it changed: apply the change.
  uint32_t own = k == Qt::Key_Shift ? MOD_SHIFT : k == Qt::Key_Control ? MOD_CTRL : 0;
  if (own != 0) mods = pressed ? (mods | own) : (mods & ~own);
  if (mods != m_modifiers) {
    m_modifiers = mods;
    m_post(Message::ModifiersChanged{mods});
  }
  if (!pressed) return false;
  if (k == Qt::Key_Escape) {
    m_post(Message::Escape{});
    return true;
  }
  if (overlay_shown()) {
    // A dialog, menu or the rename box owns the keyboard: no key reaches the list or the
    // window's shortcuts. Enter typed into one of its text inputs was that input's already.
    if ((k == Qt::Key_Return || k == Qt::Key_Enter) && !is_text_input(QApplication::focusWidget())) {
      overlay()->press_enter();
    }
    return true;
  }
  if (k == Qt::Key_F5) {
    m_post(Message::Refresh{});
    return true;
  }
  // A text input lets Enter (after its own returnPressed), F2 and some others pass on to its
  // parents; they are still its keys, so Enter in the path bar never opens the selection.
  if (is_text_input(QApplication::focusWidget())) return false;
  switch (k) {
    case Qt::Key_Return:
    case Qt::Key_Enter: m_post(Message::OpenSelected{}); return true;
    case Qt::Key_F2: m_post(Message::RenameSelected{}); return true;
    case Qt::Key_Backspace: m_post(Message::GoUp{}); return true;
    case Qt::Key_Delete:
      if (mods & MOD_SHIFT) m_post(Message::DeleteSelectionPermanently{});
      else m_post(Message::DeleteSelection{});
      return true;
    default: break;
  }
  if (mods & MOD_CTRL) {
    // Only the lower-case letter counts: Ctrl+Shift+C reports "C" and does nothing.
    QString text = key->text();
    if (text.isEmpty() && k >= Qt::Key_A && k <= Qt::Key_Z && !(mods & MOD_SHIFT)) {
      text = QChar(u'a' + (k - Qt::Key_A));
    }
    if (text.size() == 1 && text[0].unicode() < 32 && !(mods & MOD_SHIFT)) {
      text = QChar(u'a' + (text[0].unicode() - 1));  // control characters of Ctrl+letter
    }
    if (text == QLatin1String("c")) { m_post(Message::CopySelection{}); return true; }
    if (text == QLatin1String("x")) { m_post(Message::CutSelection{}); return true; }
    if (text == QLatin1String("v")) { m_post(Message::PasteHere{}); return true; }
  }
  return false;
}

bool MainWindow::first_delivery(const QMouseEvent* event) {
  // An event the receiver ignores is offered again to each parent; map it only once.
  MouseEventKey key{event, event->timestamp(), event->type(), event->globalPosition()};
  if (m_last_mouse && *m_last_mouse == key) return false;
  m_last_mouse = key;
  return true;
}

// Keys reach the window only when no widget took them; of those a focused text input let
// through, only Escape and F5 become commands (map_key).
void MainWindow::keyPressEvent(QKeyEvent* event) {
  if (!map_key(event, true)) QMainWindow::keyPressEvent(event);
}

void MainWindow::keyReleaseEvent(QKeyEvent* event) {
  if (!map_key(event, false)) QMainWindow::keyReleaseEvent(event);
}

void MainWindow::record_cursor(const QMouseEvent* mouse) {
  QPointF p = mapFromGlobal(mouse->globalPosition());
  CURSOR_POS.x.store(clamp_coordinate(p.x()), std::memory_order_relaxed);
  CURSOR_POS.y.store(clamp_coordinate(p.y()), std::memory_order_relaxed);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  auto* widget = qobject_cast<QWidget*>(watched);
  if (widget == nullptr || widget->window() != this) return QMainWindow::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::MouseMove: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (!first_delivery(mouse)) break;
      record_cursor(mouse);
      if (m_dragging_divider) {
        m_post(Message::DividerDragged{static_cast<float>(mapFromGlobal(mouse->globalPosition()).x())});
      }
      break;
    }
    case QEvent::MouseButtonPress: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (!first_delivery(mouse)) break;
      record_cursor(mouse);
      // The modifiers as the click saw them reach the state before the click's own message.
      if (uint32_t mods = modifier_bits(mouse->modifiers()); mods != m_modifiers) {
        m_modifiers = mods;
        m_post(Message::ModifiersChanged{mods});
      }
      if (mouse->button() == Qt::LeftButton) {
        // A press on a button that takes no focus leaves it in the text input; the press is
        // still a click elsewhere, so the path bar's editing ends.
        QWidget* focus = QApplication::focusWidget();
        if (focus != nullptr && focus->objectName() == QLatin1String("path_bar_input") && widget != focus) {
          focus->clearFocus();
        }
        m_post(Message::CheckPathInputFocus{});
      }
      break;
    }
    case QEvent::MouseButtonRelease: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (!first_delivery(mouse)) break;
      if (m_dragging_divider && mouse->button() == Qt::LeftButton) {
        m_dragging_divider = false;
        m_post(Message::EndDividerDrag{});
      }
      break;
    }
    case QEvent::KeyPress:
      if (overlay_shown()) {
        auto* key = static_cast<QKeyEvent*>(event);
        bool plain = !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
        if (plain && (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab)) {
          bool back = key->key() == Qt::Key_Backtab || (key->modifiers() & Qt::ShiftModifier);
          overlay()->move_focus(!back);
          return true;
        }
        // A key for a widget behind the overlay (or one the overlay's widgets passed on) is
        // the overlay's: it never reaches the list.
        if (!overlay()->holds(widget)) {
          map_key(key, true);
          return true;
        }
      }
      break;
    case QEvent::Resize:
      if (watched == this) {
        // The panes take their widths for the new size before the window's layout gives the
        // middle what they leave: fitted after it, the whole window was laid out twice. The
        // middle row spans the window (no menu, tool or status bar of the toolkit's own).
        QMargins margins = contentsMargins();
        fit_panes(static_cast<QResizeEvent*>(event)->size().width() - margins.left() - margins.right());
        m_post(Message::WindowResized{static_cast<float>(width()), static_cast<float>(height())});
      }
      break;
    default: break;
  }
  return QMainWindow::eventFilter(watched, event);
}
