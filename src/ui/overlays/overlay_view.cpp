// The overlay layer: confirmations, rename box, context menu and snapshot picker.
#include "ui/overlays/overlay_view.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDateTime>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>

#include <algorithm>
#include <cmath>
#include <map>

#include "utils/path_text.h"
#include "utils/time_format.h"
#include "snapshot/snapshot_picker.h"
#include "ui/theme/fonts.h"
#include "ui/overlays/overlay_parts.h"
#include "ui/theme/styles.h"

namespace {

using C = ThemeColors;

// The room a centred dialog leaves between itself and the window's top and bottom edges.
constexpr int DIALOG_MARGIN = 8;

// Scrolls the scrolling body that holds `w`, if any, until `w` is in view.
void show_in_scroll_area(QWidget* w);

}  // namespace

OverlayKind choose_overlay(const AppState& s) {
  if (s.dialog) {
    return std::holds_alternative<ModalDialog::ExitConfirm>(s.dialog->kind) ? OverlayKind::ExitDialog
                                                                             : OverlayKind::ConfirmDialog;
  }
  if (s.rename_target) return OverlayKind::RenameBox;
  if (s.settings_open) return OverlayKind::Settings;
  if (s.about_open) return OverlayKind::About;
  if (s.context_menu) return OverlayKind::ContextMenu;
  if (s.picker_open == 1 || s.picker_open == 2) return OverlayKind::SnapshotPicker;
  return OverlayKind::None;
}

QPoint context_menu_origin(std::pair<float, float> pos, int window_width, int window_height, int menu_height) {
  double x = pos.first;
  if (window_width < x + 228) x = std::max(0.0, x - 228);
  // Below the cursor unless the menu would run past the bottom edge.
  double y = std::min<double>(pos.second, std::max(0, window_height - menu_height));
  return {static_cast<int>(std::floor(x)), static_cast<int>(std::floor(std::max(0.0, y)))};
}

QPoint snapshot_picker_origin(std::pair<float, float> pos, int window_width, int window_height,
                              int picker_height) {
  double x = std::min(std::max(4.0, static_cast<double>(pos.first) - 10), std::max(4.0, window_width - 444.0));
  double y = std::max(4.0, static_cast<double>(pos.second) + 17);
  y = std::max(4.0, std::min(y, static_cast<double>(window_height - 4 - picker_height)));
  return {static_cast<int>(std::floor(x)), static_cast<int>(std::floor(y))};
}

QWidget* menu_divider(QWidget* parent) {
  auto* line = box_widget(parent, zbox::DIVIDER);
  line->setFixedHeight(1);
  line->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  return line;
}

Backdrop::Backdrop(PostFn post, QWidget* parent) : QWidget(parent), m_post(std::move(post)) {}

void Backdrop::set_look(const QColor& color, std::optional<Message> on_press, bool pass_right_presses) {
  if (m_color != color) {
    m_color = color;
    update();
  }
  m_on_press = std::move(on_press);
  m_pass_right = pass_right_presses;
}

void Backdrop::pass_on(QMouseEvent* event) {
  QWidget* overlay = parentWidget();
  QWidget* root = overlay != nullptr ? overlay->parentWidget() : nullptr;
  if (root == nullptr) return;
  // childAt skips widgets that let mouse events through: the overlay, for this one look.
  overlay->setAttribute(Qt::WA_TransparentForMouseEvents, true);
  QWidget* below = root->childAt(root->mapFromGlobal(event->globalPosition().toPoint()));
  overlay->setAttribute(Qt::WA_TransparentForMouseEvents, false);
  if (below == nullptr) return;
  QMouseEvent copy(event->type(), below->mapFromGlobal(event->globalPosition()), event->scenePosition(),
                   event->globalPosition(), event->button(), event->buttons(), event->modifiers());
  QCoreApplication::sendEvent(below, &copy);
}

void Backdrop::paintEvent(QPaintEvent*) {
  if (m_color.alpha() == 0) return;
  QPainter p(this);
  p.fillRect(rect(), m_color);
}

void Backdrop::mousePressEvent(QMouseEvent* event) {
  event->accept();
  if (event->button() == Qt::RightButton && m_pass_right) {
    pass_on(event);
    return;
  }
  if (event->button() == Qt::LeftButton && m_on_press) m_post(*m_on_press);
}

OverlayView::OverlayView(PostFn post, QWidget* parent) : Panel(std::move(post), parent) {
  setObjectName(QStringLiteral("overlay"));
  m_backdrop = new Backdrop(poster(), this);
  m_backdrop->setObjectName(QStringLiteral("overlay_backdrop"));
  // However a control of a dialog gets the keyboard (Tab, the dialog opening, a shortcut), the
  // user sees it: a body scrolled away from it scrolls back.
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
    if (now != nullptr && now != this && holds(now)) show_in_scroll_area(now);
  });
}

void OverlayView::set_dialog_panel(OverlayKind kind, Panel* panel) {
  Panel*& slot = kind == OverlayKind::Settings ? m_settings : m_about;
  if (kind != OverlayKind::Settings && kind != OverlayKind::About) return;
  delete slot;
  slot = panel;
  panel->setParent(this);
  panel->hide();
}

void OverlayView::drop_box() {
  if (m_box != nullptr) {
    m_box->hide();
    m_box->deleteLater();
    m_box = nullptr;
  }
  m_rename_input = nullptr;
  m_body = nullptr;
  m_key.reset();
}

std::optional<size_t> OverlayView::menu_favorite(const AppState& s) const {
  // Only a folder's menu has the favourite entry: another target is compared with nothing.
  if (!s.context_menu_folder) return std::nullopt;
  const ItemPath& target = *s.context_menu;
  if (!m_menu_favorite || m_menu_favorite->target != target || m_menu_favorite->favorites != s.favorites) {
    m_menu_favorite = MenuFavorite{target, s.favorites, favorite_index(s.favorites, target)};
  }
  return m_menu_favorite->index;
}

OverlayView::Key OverlayView::key_for(const AppState& s, bool light, OverlayKind kind) const {
  Key key{kind, light, s.language, {}, {}};
  switch (kind) {
    case OverlayKind::ConfirmDialog:
      std::visit(
          [&](const auto& d) {
            using D = std::decay_t<decltype(d)>;
            if constexpr (std::is_same_v<D, ModalDialog::CleanConfirm>) {
              key.numbers = {3, d.total_size, d.item_count};
            } else if constexpr (!std::is_same_v<D, ModalDialog::ExitConfirm>) {
              key.numbers = {std::is_same_v<D, ModalDialog::RecycleConfirm> ? 1u : 2u, d.items.size()};
              // Only the items named are shown, and only as far as they are shown: a large
              // selection and a deep path are not compared whole on every render.
              key.texts = shown_named_paths(d);
            }
          },
          s.dialog->kind);
      break;
    case OverlayKind::RenameBox: key.texts = {utf8_from_path(*s.rename_target)}; break;
    case OverlayKind::ContextMenu: {
      std::optional<size_t> fav = menu_favorite(s);
      key.texts = {s.context_menu->text()};
      key.numbers = {s.clipboard.items.empty() ? 0u : 1u, s.context_menu_folder ? 1u : 0u,
                     fav ? *fav + 1 : 0u};
      break;
    }
    case OverlayKind::SnapshotPicker: {
      std::optional<size_t> pick = s.picker_open == 1 ? s.snapshot_pick_a : s.snapshot_pick_b;
      key.numbers = {s.picker_open, static_cast<uint64_t>(s.picker_period), pick ? *pick + 1 : 0u,
                     static_cast<uint64_t>(m_today), static_cast<uint64_t>(m_bias_minutes), s.snapshots.size()};
      for (const auto& e : s.snapshots) key.numbers.push_back(e.timestamp);
      key.numbers.insert(key.numbers.end(), s.trend_sizes.begin(), s.trend_sizes.end());
      break;
    }
    default: break;
  }
  return key;
}

void OverlayView::render(const AppState& s, const ThemeColors& colors) {
  OverlayKind kind = choose_overlay(s);
  OverlayKind before = m_kind;
  if (before == OverlayKind::None && kind != OverlayKind::None) {
    QWidget* focus = window()->focusWidget();
    m_return_focus = holds(focus) ? nullptr : focus;
  }
  // Hand the focus over before the widget holding it is hidden: Qt would pass it on to the
  // next widget of the window, which may be a text input of the view behind.
  if (kind != before && focus_inside()) {
    if (kind == OverlayKind::None) give_focus_back();
    else setFocus(Qt::OtherFocusReason);
  }
  bool rebuilt = render_content(s, colors, kind);
  if (kind == OverlayKind::None) return;
  if (kind != before || rebuilt || !focus_inside()) take_focus();
}

bool OverlayView::render_content(const AppState& s, const ThemeColors& colors, OverlayKind kind) {
  if (kind == OverlayKind::SnapshotPicker) {
    m_bias_minutes = LOCAL_ZONE;
    m_today = local_day_number(QDateTime::currentSecsSinceEpoch(), m_bias_minutes);
  }
  m_kind = kind;
  Panel* dialog_panel = kind == OverlayKind::Settings ? m_settings : (kind == OverlayKind::About ? m_about : nullptr);
  for (Panel* p : {m_settings, m_about}) {
    if (p != nullptr && p != dialog_panel) p->hide();
  }
  if (kind == OverlayKind::Settings || kind == OverlayKind::About || kind == OverlayKind::None) {
    drop_box();
    m_backdrop->hide();
    if (dialog_panel != nullptr) show_dialog_panel(s, colors, dialog_panel);
    else setVisible(false);
    return false;
  }

  switch (kind) {
    case OverlayKind::ExitDialog:
    case OverlayKind::ConfirmDialog: m_backdrop->set_look(colors[C::BACKDROP], Message::CloseDialog{}); break;
    case OverlayKind::RenameBox: m_backdrop->set_look(colors[C::BACKDROP], Message::CancelRename{}); break;
    case OverlayKind::ContextMenu: m_backdrop->set_look(Qt::transparent, Message::CloseContextMenu{}, true); break;
    default: m_backdrop->set_look(Qt::transparent, Message::OpenSnapshotPicker{0}); break;
  }
  m_backdrop->show();

  Key key = key_for(s, colors.light(), kind);
  bool rebuilt = !m_key || *m_key != key;
  if (rebuilt) {
    if (focus_inside()) setFocus(Qt::OtherFocusReason);
    drop_box();
    m_box = build(s, colors, kind);
    m_key = std::move(key);
  }
  if (m_rename_input != nullptr) {
    QString text = QString::fromStdString(s.rename_input);
    if (m_rename_input->text() != text) {
      QSignalBlocker block(m_rename_input);
      m_rename_input->setText(text);
    }
  }
  bool centred = kind == OverlayKind::ExitDialog || kind == OverlayKind::ConfirmDialog || kind == OverlayKind::RenameBox;
  bool picker = kind == OverlayKind::SnapshotPicker;
  std::pair<float, float> anchor = picker ? s.picker_pos : s.context_menu_pos;
  bool moved = centred != m_centred || picker != m_picker || anchor != m_anchor;
  m_centred = centred;
  m_picker = picker;
  m_anchor = anchor;
  setVisible(true);
  m_box->show();
  // Laid out when built, moved or resized (`resizeEvent`), never on a render that changed none
  // of them: a layout shapes every text of the box again, a deep path's too, and renders come
  // with every tick while work runs.
  if (rebuilt || moved) place();
  return rebuilt;
}

void OverlayView::show_dialog_panel(const AppState& s, const ThemeColors& colors, Panel* panel) {
  setVisible(true);
  panel->setGeometry(rect());
  panel->show();
  panel->raise();
  panel->render(s, colors);
}

void OverlayView::resizeEvent(QResizeEvent* event) {
  Panel::resizeEvent(event);
  for (Panel* p : {m_settings, m_about}) {
    if (p != nullptr) p->setGeometry(rect());
  }
  place();
}

void OverlayView::place() {
  m_backdrop->setGeometry(rect());
  if (m_box == nullptr) return;
  // A dialog keeps a margin from the window's edges; the picker keeps 4 px from them.
  fit_dialog(m_box, m_body, height() - (m_centred ? 2 * DIALOG_MARGIN : 8));
  QSize size = m_box->size();
  QPoint at;
  if (m_centred) {
    at = {std::max(0, (width() - size.width()) / 2), std::max(0, (height() - size.height()) / 2)};
  } else if (m_picker) {
    at = snapshot_picker_origin(m_anchor, width(), height(), size.height());
  } else {
    at = context_menu_origin(m_anchor, width(), height(), size.height());
  }
  m_box->move(at);
  m_box->raise();
}

QWidget* OverlayView::build(const AppState& s, const ThemeColors& colors, OverlayKind kind) {
  switch (kind) {
    case OverlayKind::ExitDialog: return build_exit_dialog(s, colors);
    case OverlayKind::ConfirmDialog: return build_confirm_dialog(s, colors);
    case OverlayKind::RenameBox: return build_rename_box(s, colors);
    case OverlayKind::ContextMenu: return build_context_menu(s, colors);
    default: return build_snapshot_picker(s, colors);
  }
}

QPushButton* OverlayView::button(QWidget* parent, std::string_view label, double px, const char* style, int pad_v,
                                 int pad_h, Message message) {
  return button(parent, label, px, style, pad_v, pad_h,
                std::function<Message()>([message = std::move(message)] { return message; }));
}

QPushButton* OverlayView::button(QWidget* parent, std::string_view label, double px, const char* style, int pad_v,
                                 int pad_h, std::function<Message()> make) {
  auto* b = new QPushButton(qs(label), parent);
  b->setFont(ui_font(px));
  set_zstyle(b, style);
  set_button_padding(b, pad_v, pad_h);
  // Reached with Tab; a click leaves the focus where it is.
  b->setFocusPolicy(Qt::TabFocus);
  connect(b, &QPushButton::clicked, this, [this, make = std::move(make)] { this->post(make()); });
  return b;
}

namespace {

constexpr const char* DEFAULT_BUTTON = "overlay_default";

bool tab_focusable(const QWidget* w) {
  return w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus;
}

struct Placed {
  QWidget* widget;
  QRect rect;
};

// `items` in reading order: rows from the top, each from the left. A widget joins a row when
// its middle lies within the height of the row's first widget.
std::vector<QWidget*> in_reading_order(std::vector<Placed> items) {
  std::stable_sort(items.begin(), items.end(),
                   [](const Placed& a, const Placed& b) { return a.rect.center().y() < b.rect.center().y(); });
  std::vector<QWidget*> out;
  for (size_t start = 0; start < items.size();) {
    size_t end = start + 1;
    while (end < items.size() && items[end].rect.center().y() <= items[start].rect.bottom()) ++end;
    auto first = items.begin() + static_cast<std::ptrdiff_t>(start);
    auto last = items.begin() + static_cast<std::ptrdiff_t>(end);
    std::stable_sort(first, last, [](const Placed& a, const Placed& b) { return a.rect.x() < b.rect.x(); });
    for (size_t i = start; i < end; ++i) out.push_back(items[i].widget);
    start = end;
  }
  return out;
}

// The outermost scroll area between `w` and `root`, if any.
QAbstractScrollArea* scroll_area_of(const QWidget* w, const QWidget* root) {
  QAbstractScrollArea* found = nullptr;
  for (QWidget* p = w->parentWidget(); p != nullptr && p != root; p = p->parentWidget()) {
    if (auto* area = qobject_cast<QAbstractScrollArea*>(p)) found = area;
  }
  return found;
}

// The focusable widgets under `root` in reading order. The widgets of a scrolling body keep
// their order whatever its scroll position: they are read in the body's own coordinates, all
// at the place of the body, so that buttons below it come after all of them.
std::vector<QWidget*> reading_order(QWidget* root) {
  std::vector<Placed> outside;
  std::map<QAbstractScrollArea*, std::vector<Placed>> inside;
  for (QWidget* w : root->findChildren<QWidget*>()) {
    if (!tab_focusable(w)) continue;
    if (QAbstractScrollArea* area = scroll_area_of(w, root)) {
      auto* scroll = qobject_cast<QScrollArea*>(area);
      QWidget* content = scroll != nullptr && scroll->widget() != nullptr ? scroll->widget() : area->viewport();
      if (!inside.contains(area)) outside.push_back({area, QRect(area->mapTo(root, QPoint(0, 0)), area->size())});
      inside[area].push_back({w, QRect(w->mapTo(content, QPoint(0, 0)), w->size())});
    } else {
      outside.push_back({w, QRect(w->mapTo(root, QPoint(0, 0)), w->size())});
    }
  }
  std::vector<QWidget*> out;
  for (QWidget* w : in_reading_order(std::move(outside))) {
    auto area = inside.find(qobject_cast<QAbstractScrollArea*>(w));
    if (area == inside.end()) {
      out.push_back(w);
      continue;
    }
    for (QWidget* each : in_reading_order(std::move(area->second))) out.push_back(each);
  }
  return out;
}

void show_in_scroll_area(QWidget* w) {
  for (QWidget* p = w->parentWidget(); p != nullptr; p = p->parentWidget()) {
    if (auto* area = qobject_cast<QScrollArea*>(p)) {
      area->ensureWidgetVisible(w);
      return;
    }
  }
}

}  // namespace

void mark_default_button(QAbstractButton* button) { button->setProperty(DEFAULT_BUTTON, true); }

bool OverlayView::holds(const QWidget* widget) const {
  return widget != nullptr && (widget == this || isAncestorOf(widget));
}

bool OverlayView::focus_inside() const { return holds(window()->focusWidget()); }

QWidget* OverlayView::content() const {
  switch (m_kind) {
    case OverlayKind::None: return nullptr;
    case OverlayKind::Settings: return m_settings;
    case OverlayKind::About: return m_about;
    default: return m_box;
  }
}

QAbstractButton* OverlayView::default_button() const {
  QWidget* root = content();
  if (root == nullptr) return nullptr;
  for (QAbstractButton* b : root->findChildren<QAbstractButton*>()) {
    if (b->property(DEFAULT_BUTTON).toBool() && b->isVisible() && b->isEnabled()) return b;
  }
  return nullptr;
}

void OverlayView::take_focus() {
  QWidget* target = m_rename_input != nullptr ? static_cast<QWidget*>(m_rename_input) : default_button();
  // A menu or picker has no default: the focus waits on it until Tab reaches an entry.
  if (target == nullptr) target = content();
  if (target == nullptr) target = this;
  target->setFocus(Qt::OtherFocusReason);
}

void OverlayView::give_focus_back() {
  QWidget* back = m_return_focus;
  m_return_focus = nullptr;
  if (back != nullptr && !holds(back) && back->isVisible() && back->isEnabled()) {
    back->setFocus(Qt::OtherFocusReason);
  } else {
    window()->setFocus(Qt::OtherFocusReason);  // keys go to the window's own shortcuts
  }
}

void OverlayView::press_enter() {
  QWidget* focus = window()->focusWidget();
  auto* focused = qobject_cast<QAbstractButton*>(focus);
  if (focused != nullptr && holds(focused) && focused->isVisible() && focused->isEnabled()) {
    focused->click();
    return;
  }
  if (QAbstractButton* b = default_button()) b->click();
}

void OverlayView::move_focus(bool forward) {
  QWidget* root = content();
  if (root == nullptr) return;
  std::vector<QWidget*> order = reading_order(root);
  if (order.empty()) return;
  auto at = std::find(order.begin(), order.end(), window()->focusWidget());
  size_t n = order.size();
  size_t next;
  if (at == order.end()) {
    next = forward ? 0 : n - 1;
  } else {
    auto i = static_cast<size_t>(at - order.begin());
    next = forward ? (i + 1) % n : (i + n - 1) % n;
  }
  order[next]->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
  show_in_scroll_area(order[next]);
}
