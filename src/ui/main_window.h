// The main window: the root view (toolbar, rule, tab body, status bar) and the overlay layer.
#pragma once

#include <QMainWindow>

#include <optional>
#include <vector>

#include "ui/widgets/panel.h"
#include "ui/theme/theme_colors.h"

class QStackedWidget;
class QInputEvent;
class QMouseEvent;
class QKeyEvent;
class QFrame;
class OverlayView;

class MainWindow : public QMainWindow {
 public:
  explicit MainWindow(PostFn post, QWidget* parent = nullptr);

  // Draws the whole window from the state. UI thread, after every batch of messages.
  void render(const AppState& state);

  // Opens maximised with a restored size of 1280 × 800 centred on the primary screen; stays
  // hidden when `hidden` ("--minimized").
  void show_initially(bool hidden);
  void set_visible_from_task(bool visible);

  // Whether a tray icon can take the window when it is closed.
  void set_tray_available(bool available) { m_tray_available = available; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;

 private:
  void apply_theme(const ThemeColors& colors);
  // Gives the side panes the widths the last rendered state asks for in a middle row
  // `root_width` wide.
  void fit_panes(int root_width);
  bool map_key(QKeyEvent* key, bool pressed);
  bool first_delivery(const QMouseEvent* event);
  void record_cursor(const QMouseEvent* mouse);
  OverlayView* overlay() const;
  // Whether a dialog, menu, picker or the rename box is drawn over the window now.
  bool overlay_shown() const;

  PostFn m_post;
  bool m_tray_available = false;
  bool m_restore_maximized = true;  // how Show brings the window back: as it was when hidden
  std::optional<bool> m_light;
  uint32_t m_modifiers = 0;
  bool m_dragging_divider = false;
  struct MouseEventKey {
    const QMouseEvent* event;
    quint64 timestamp;
    int type;
    QPointF global;
    bool operator==(const MouseEventKey&) const = default;
  };
  std::optional<MouseEventKey> m_last_mouse;

  QWidget* m_root = nullptr;
  QFrame* m_rule = nullptr;
  QStackedWidget* m_body = nullptr;
  QWidget* m_files_body = nullptr;
  QWidget* m_sidebar_box = nullptr;
  QWidget* m_details_box = nullptr;
  // The pane widths the state stores and the subview they are fitted for, as last rendered.
  struct PaneInputs {
    float sidebar;
    float details;
    FilesSubview subview;
  };
  std::optional<PaneInputs> m_pane_inputs;
  std::vector<Panel*> m_panels;  // every panel rendered on each frame, in layout order
  Panel* m_overlay = nullptr;
};
