// The overlay layer over the whole window: the exit and confirmation dialogs, the rename box,
// the context menu and the snapshot picker, plus the places of the Settings and About dialogs.
// It is drawn inside the window from the state (no nested event loops) and shows itself only
// while one of them applies.
#pragma once

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>
#include <string>
#include <vector>

#include "favorites/favorites.h"
#include "ui/widgets/panel.h"

class DialogBody;
class QAbstractButton;
class QLineEdit;
class QPushButton;

// The overlays in the order the window picks them: the first that applies is drawn.
enum class OverlayKind : uint8_t {
  None,
  ExitDialog,
  ConfirmDialog,
  RenameBox,
  Settings,
  About,
  ContextMenu,
  SnapshotPicker,
};

OverlayKind choose_overlay(const AppState& state);

// Where the context menu's top-left corner goes for a cursor at `pos`: to the right of the
// cursor unless that would leave a window `window_width` wide, then 228 px to its left; moved
// up so that a menu `menu_height` high stays inside a window `window_height` high.
QPoint context_menu_origin(std::pair<float, float> pos, int window_width, int window_height, int menu_height);

// Where the snapshot picker's top-left corner goes: 17 px below and 10 px left of the cursor,
// kept 4 px inside the window's edges for a picker `picker_height` high.
QPoint snapshot_picker_origin(std::pair<float, float> pos, int window_width, int window_height,
                              int picker_height);

// A 1-px separator line of fill width in ThemeColors::DIVIDER.
QWidget* menu_divider(QWidget* parent);

// Marks the button that Enter presses in an overlay while no other button has the keyboard
// focus (the safe choice of a confirmation). The overlay also puts the focus on it when it opens.
void mark_default_button(QAbstractButton* button);

// The backdrop of a dialog: fills its parent with `color` and sends `on_press` on a left press.
class Backdrop : public QWidget {
 public:
  Backdrop(PostFn post, QWidget* parent);
  // `pass_right_presses`: a right press goes to the widget below (a second right press moves
  // the context menu there).
  void set_look(const QColor& color, std::optional<Message> on_press, bool pass_right_presses = false);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  void pass_on(QMouseEvent* event);

  PostFn m_post;
  QColor m_color;
  std::optional<Message> m_on_press;
  bool m_pass_right = false;
};

class OverlayView : public Panel {
 public:
  explicit OverlayView(PostFn post, QWidget* parent = nullptr);
  void render(const AppState& state, const ThemeColors& colors) override;

  // The Settings or About dialog, built by its own view. It fills the overlay, draws its own
  // backdrop and is rendered while its flag is the first overlay that applies. Until one is
  // set, an open Settings or About dialog shows nothing (and still hides the overlays below
  // it). The overlay takes ownership.
  void set_dialog_panel(OverlayKind kind, Panel* panel);

  OverlayKind shown() const { return m_kind; }
  // The floating box of the overlay shown (dialog, menu or picker), for tests.
  QWidget* box() const { return m_box; }

  // The keyboard while an overlay is shown; the window sends it only the keys that are not
  // typed into one of the overlay's own text inputs. UI thread.
  // Enter: presses the button that has the focus, else the default button, else nothing.
  void press_enter();
  // Tab and Shift+Tab: the next or previous focusable widget of the overlay, in reading order,
  // wrapping around; the focus never leaves the overlay for the window behind it.
  void move_focus(bool forward);
  // Whether `widget` belongs to the overlay layer.
  bool holds(const QWidget* widget) const;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  // What a built box shows; the box is rebuilt only when this changes.
  struct Key {
    OverlayKind kind = OverlayKind::None;
    bool light = false;
    Language language = Language::English;
    std::vector<std::string> texts;
    std::vector<uint64_t> numbers;
    bool operator==(const Key&) const = default;
  };

  Key key_for(const AppState& state, bool light, OverlayKind kind) const;
  // The favourite the context menu's target is (its entry removes it), or none; none for a
  // target that is no folder, whose menu has no such entry. Worked out again only when the
  // target or the favourites change, since comparing a deep path with each favourite takes
  // both apart name by name.
  std::optional<size_t> menu_favorite(const AppState& state) const;
  QWidget* build(const AppState& state, const ThemeColors& colors, OverlayKind kind);
  QWidget* build_exit_dialog(const AppState& state, const ThemeColors& colors);
  QWidget* build_confirm_dialog(const AppState& state, const ThemeColors& colors);
  // The named items' paths as the confirmation shows them: cut before anything shapes them, so
  // that a render can tell the dialog unchanged without comparing deep paths whole.
  static std::vector<std::string> shown_named_paths(const ConfirmedItems& items);
  QWidget* build_rename_box(const AppState& state, const ThemeColors& colors);
  QWidget* build_context_menu(const AppState& state, const ThemeColors& colors);
  QWidget* build_snapshot_picker(const AppState& state, const ThemeColors& colors);
  QWidget* build_picker_list(const AppState& state, const ThemeColors& colors);
  // A button of the box that posts `message` when clicked.
  QPushButton* button(QWidget* parent, std::string_view label, double px, const char* style, int pad_v,
                      int pad_h, Message message);
  // The same with the message made when clicked: one that needs a path object of a deep item
  // makes it then, not while the box is built.
  QPushButton* button(QWidget* parent, std::string_view label, double px, const char* style, int pad_v,
                      int pad_h, std::function<Message()> make);
  void drop_box();
  // Draws the overlay of `kind`; true when its content was built anew.
  bool render_content(const AppState& state, const ThemeColors& colors, OverlayKind kind);
  void show_dialog_panel(const AppState& state, const ThemeColors& colors, Panel* panel);
  void place();
  // What the overlay shown holds: its box, or the Settings or About panel; null when none.
  QWidget* content() const;
  QAbstractButton* default_button() const;
  // Focus follows the overlays: into one when it opens or is rebuilt, back to where it was
  // (the list) when the last one closes.
  void take_focus();
  void give_focus_back();
  bool focus_inside() const;

  Backdrop* m_backdrop = nullptr;
  QWidget* m_box = nullptr;
  std::optional<Key> m_key;
  struct MenuFavorite {
    ItemPath target;
    std::vector<Favorite> favorites;
    std::optional<size_t> index;
  };
  mutable std::optional<MenuFavorite> m_menu_favorite;
  OverlayKind m_kind = OverlayKind::None;
  bool m_centred = true;
  bool m_picker = false;
  std::pair<float, float> m_anchor{0, 0};
  QPointer<QLineEdit> m_rename_input;
  QPointer<DialogBody> m_body;  // the part of the box that scrolls when the window is short
  QPointer<QWidget> m_return_focus;  // the window's focus before the first overlay opened
  Panel* m_settings = nullptr;
  Panel* m_about = nullptr;
  int64_t m_bias_minutes = 0;
  int64_t m_today = 0;
};
