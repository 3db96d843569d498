// The sidebar.
#include "ui/files/sidebar_view.h"

#include <fmt/format.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <cmath>

#include "app/view/pane_layout.h"
#include "app/view/path_crumbs.h"
#include "settings/texts.h"
#include "ui/theme/fonts.h"
#include "ui/theme/icons.h"
#include "ui/widgets/qt_text.h"
#include "ui/widgets/label_button.h"
#include "ui/theme/styles.h"
#include "ui/widgets/wrap_label.h"
#include "utils/format.h"
#include "utils/path_text.h"

namespace {

// Indexed by language_index(state.language) in build, so the five entries must follow that index's
// order.
constexpr std::array<std::string_view, 5> HOME_LABEL = {"Home", "主目录", "主目录", "ホーム", "홈"};
// Traditional Chinese shows the Simplified card texts.
constexpr std::array<std::string_view, 5> CARD_TITLE = {"Disk {}", "磁盘 {}", "磁盘 {}", "ディスク {}", "디스크 {}"};
// The first placeholder takes the free size and the second the total; card_geometry splits this
// text at its three-space gap when it is too wide for one line, so each language keeps that gap
// exactly between the two parts.
constexpr std::array<std::string_view, 5> CARD_SPACE = {"Free {}   Total {}", "剩余 {}   总共 {}", "剩余 {}   总共 {}",
                                                        "空き {}   合計 {}", "사용 가능 {}   전체 {}"};

// Card geometry: padding 8 × 10, a column with spacing 4 of the title row, a 6-px space, the
// 8-px bar and the space text.
constexpr double CARD_PAD_Y = 8;
// Line heights are the font size times a 1.3 line factor: 13 × 1.3 = 16.9 for the title, 11.5 ×
// 1.3 = 14.95 for small text.
constexpr double CARD_PAD_X = 10;
constexpr double CARD_SPACING = 4;
constexpr double BAR_HEIGHT = 8;
constexpr double TITLE_LINE = 13 * 1.3;
constexpr double SMALL_LINE = 11.5 * 1.3;
// The badge adds 2 pixels above and below its small line: 14.95 + 4 = 18.95.
constexpr double BADGE_HEIGHT = SMALL_LINE + 4;
constexpr double TITLE_ROW = std::max(TITLE_LINE, BADGE_HEIGHT);

// Uses the ARGB hex name so a colour's alpha reaches the style sheet too.
QString color_sheet(const QColor& c) { return QStringLiteral("color: %1;").arg(c.name(QColor::HexArgb)); }

// Fixed in both directions so the row's layout never stretches the pencil, remove, confirm or
// cancel symbols.
LabelButton* small_button(const QString& symbol, const QString& name, QWidget* parent) {
  auto* b = new LabelButton(parent);
  b->setObjectName(name);
  set_zstyle(b, zstyle::FLAT);
  b->set_padding(QMargins(4, 2, 4, 2));
  b->set_runs({text_run(symbol, ui_font(11.5), 11.5)});
  b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  return b;
}

// Expands sideways to fill the sidebar's column and keeps its own height.
LabelButton* entry_button(QWidget* parent) {
  auto* b = new LabelButton(parent);
  set_zstyle(b, zstyle::ENTRY);
  b->set_padding(QMargins(8, 3, 8, 3));
  b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  return b;
}

}  // namespace

// With a zero total the defaults of DriveUsage are returned. A free count above the total counts
// as nothing used, and the ratio is clamped to 1. Example: total 100, free 15 gives 0.85, above
// 0.8, so BAR_HIGH; free 40 gives 0.6, so BAR_MEDIUM; free 60 gives 0.4 and keeps the default
// colour.
DriveUsage drive_usage(uint64_t total, uint64_t free) {
  DriveUsage u;
  if (total == 0) return u;
  uint64_t used = free > total ? 0 : total - free;
  u.ratio = static_cast<float>(std::min(1.0, static_cast<double>(used) / static_cast<double>(total)));
  if (u.ratio > 0.8f) u.bar_color = ThemeColors::BAR_HIGH;
  else if (u.ratio > 0.5f) u.bar_color = ThemeColors::BAR_MEDIUM;
  return u;
}

std::string drive_card_title(Language language, const std::string& root) {
  // fmt::runtime is needed because the format string is picked at run time from the table, so it
  // cannot be checked at compile time.
  return fmt::format(fmt::runtime(CARD_TITLE[language_index(language)]), root);
}

std::string drive_card_space(Language language, uint64_t free, uint64_t total) {
  return fmt::format(fmt::runtime(CARD_SPACE[language_index(language)]), format_size(free), format_size(total));
}

// Gathers every text and colour the card paints, so DriveCard::set_look can compare a whole look
// with the last one and skip unchanged cards.
DriveCardLook drive_card_look(const DriveInfo& drive, Language language, float sidebar_width,
                              const ThemeColors& colors) {
  DriveUsage usage = drive_usage(drive.total_bytes, drive.free_bytes);
  DriveCardLook look;
  // A mount path's hidden characters are shown visibly; the card shows it on its own.
  look.title = QString::fromStdString(drive_card_title(language, show_hidden_characters(drive.root)));
  // One decimal of the percentage: a ratio of 0.853 shows as "85.3%".
  look.percent = QString::fromStdString(fmt::format("{:.1f}%", usage.ratio * 100.0f));
  look.space = QString::fromStdString(drive_card_space(language, drive.free_bytes, drive.total_bytes));
  look.ratio = usage.ratio;
  look.sidebar_width = sidebar_width;
  look.bar = colors[usage.bar_color];
  look.text = colors[ThemeColors::TEXT];
  look.muted = colors[ThemeColors::TEXT_MUTED];
  look.track = colors[ThemeColors::BAR_TRACK];
  return look;
}

DriveCard::DriveCard(QWidget* parent) : QPushButton(parent) {
  // A click on a card does not take the keyboard focus.
  setFocusPolicy(Qt::NoFocus);
  set_zstyle(this, zstyle::DRIVE_CARD);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// An equal look changes nothing. Otherwise the cached geometries are dropped, because the texts
// they were measured from may differ, and updateGeometry lets the layout ask again for the height
// at its width.
void DriveCard::set_look(DriveCardLook look) {
  if (look == m_look) return;
  m_look = std::move(look);
  m_geometries.clear();
  setAccessibleName(m_look.title);
  updateGeometry();
  update();
}

// Only the fill's length depends on the sidebar's width, not the cached geometry, so a repaint is
// enough here.
void DriveCard::set_sidebar_width(float width) {
  if (width == m_look.sidebar_width) return;
  m_look.sidebar_width = width;
  update();
}

double DriveCard::fill_width() const {
  // The ratio times the sidebar width less 44, with at least 20 to scale. Example: sidebar 244 and
  // ratio 0.5 give 0.5 × 200 = 100 pixels; paintEvent then caps this at the bar's own width.
  return static_cast<double>(m_look.ratio) * std::max(static_cast<double>(m_look.sidebar_width) - 44.0, 20.0);
}

namespace {

// The height of one line of `text`, fallback fonts (CJK) included.
double line_height(const QFont& font, const QString& text, double nominal) {
  // The measured height is rounded up and never falls below the nominal line.
  return std::max(nominal, std::ceil(QFontMetricsF(font).boundingRect(text).height()));
}

// Lays out one card for a given width: title, percentage badge, a gap, the bar and the space text,
// top to bottom, and sums the height that heightForWidth reports.
CardGeometry card_geometry(const DriveCardLook& look, int width) {
  CardGeometry g;
  g.width = width;
  const QFont title_font = ui_font(13, true);
  const QFont small_font = ui_font(11.5);
  QFontMetricsF title_metrics(title_font), small_metrics(small_font);
  double left = CARD_PAD_X;
  double inner_w = std::max(width - 2 * CARD_PAD_X, 1.0);
  double badge_w = small_metrics.horizontalAdvance(look.percent) + 12;
  double badge_h = std::max(BADGE_HEIGHT, line_height(small_font, look.percent, SMALL_LINE) + 4);
  double title_h = line_height(title_font, look.title, TITLE_LINE);
  // Too narrow for the title beside the badge (the narrowest sidebar): the badge goes under it.
  double beside_w = inner_w - badge_w - 4;
  // The title and badge share a row only if the title keeps at least four "…" widths; otherwise
  // the title takes the full inner width and the badge goes on the next line.
  bool stacked = beside_w < title_metrics.horizontalAdvance(QStringLiteral("…")) * 4;
  double title_w = stacked ? inner_w : beside_w;
  g.title_text = title_metrics.elidedText(look.title, Qt::ElideRight, title_w);
  double y = CARD_PAD_Y;
  if (stacked) {
    g.title = QRectF(left, y, title_w, title_h);
    y += title_h + CARD_SPACING;
    // A percentage wider than the text column may use the card's side padding, so that it
    // stays whole in the narrowest sidebar with its scroll bar shown.
    if (badge_w <= inner_w) g.badge = QRectF(left, y, badge_w, badge_h);
    else {
      // Centred and at most the card's width less 2, so at least a pixel stays on each side.
      double shown_w = std::min(badge_w, std::max(width - 2.0, 1.0));
      g.badge = QRectF((width - shown_w) / 2, y, shown_w, badge_h);
    }
    y += badge_h;
  } else {
    double row = std::max(title_h, badge_h);
    g.title = QRectF(left, y + (row - title_h) / 2, title_w, title_h);
    g.badge = QRectF(left + inner_w - badge_w, y + (row - badge_h) / 2, badge_w, badge_h);
    y += row;
  }
  // The spacing, the 6-pixel gap and the spacing again come between the title row and the bar.
  y += CARD_SPACING + 6 + CARD_SPACING;
  g.bar = QRectF(left, y, inner_w, BAR_HEIGHT);
  y += BAR_HEIGHT + CARD_SPACING;
  QStringList lines{look.space};
  // Too wide for one line: the text breaks at its three-space gap into a free line and a total
  // line, and each is then cut with "…" at the inner width.
  if (small_metrics.horizontalAdvance(look.space) > inner_w) lines = look.space.split(QStringLiteral("   "));
  for (QString& line : lines) line = small_metrics.elidedText(line, Qt::ElideRight, inner_w);
  g.space_text = lines.join(QLatin1Char('\n'));
  // Each line is given the height measured for the whole text, so paintEvent can divide the space
  // rect evenly by the number of lines.
  double space_line = line_height(small_font, look.space, SMALL_LINE);
  double space_h = space_line * static_cast<double>(lines.size());
  g.space = QRectF(left, y, inner_w, space_h);
  g.height = y + space_h + CARD_PAD_Y;
  return g;
}

}  // namespace

// Geometries are cached per width and all dropped when the bold 13-point UI font changes. The
// reference returned points into the vector, which a later call may erase from or reallocate, so
// it must not be held across calls.
const CardGeometry& DriveCard::geometry(int width) const {
  QFont font = ui_font(13, true);
  if (font != m_geometries_font) {
    m_geometries.clear();
    m_geometries_font = font;
  }
  for (const CardGeometry& g : m_geometries) {
    if (g.width == width) return g;
  }
  // A few widths: a resize asks for the old and the new one in turn.
  if (m_geometries.size() >= 4) m_geometries.erase(m_geometries.begin());
  m_geometries.push_back(card_geometry(m_look, width));
  return m_geometries.back();
}

QStringList DriveCard::shown_texts(int width) const {
  const CardGeometry& g = geometry(width);
  // What the card shows at that width: the title, then each line of the space text.
  return QStringList{g.title_text} + g.space_text.split(QLatin1Char('\n'));
}

QRectF DriveCard::shown_badge(int width) const { return geometry(width).badge; }

QSize DriveCard::sizeHint() const {
  // Asks for the height at the card's present width, or at 100 if narrower.
  int w = std::max(width(), 100);
  return {w, heightForWidth(w)};
}

// The narrowest card is its two side paddings, 20 pixels.
QSize DriveCard::minimumSizeHint() const { return {static_cast<int>(2 * CARD_PAD_X), heightForWidth(width())}; }

bool DriveCard::hasHeightForWidth() const { return true; }

int DriveCard::heightForWidth(int width) const {
  return static_cast<int>(std::ceil(geometry(width).height));
}

void DriveCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  draw_button_bevel(this, p);
  p.setRenderHint(QPainter::Antialiasing);
  // A copy, since the cache reference could be invalidated by another geometry call.
  const CardGeometry g = geometry(width());

  p.setFont(ui_font(13, true));
  p.setPen(m_look.text);
  p.drawText(g.title, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, g.title_text);

  QColor badge_color = m_look.bar;
  // The badge is the bar's colour at 70% opacity, with white text on it.
  badge_color.setAlphaF(0.7f);
  p.setPen(Qt::NoPen);
  p.setBrush(badge_color);
  p.drawRoundedRect(g.badge, 4, 4);
  p.setFont(ui_font(11.5));
  p.setPen(QColor(255, 255, 255));
  p.drawText(g.badge, Qt::AlignCenter, m_look.percent);

  p.setPen(Qt::NoPen);
  p.setBrush(m_look.track);
  p.drawRoundedRect(g.bar, 3, 3);
  // The filled part never reaches past its track, whatever the sidebar's scroll bar takes.
  if (double fill = std::min(fill_width(), g.bar.width()); fill > 0) {
    p.setBrush(m_look.bar);
    p.drawRoundedRect(QRectF(g.bar.left(), g.bar.top(), fill, BAR_HEIGHT), 3, 3);
  }

  p.setPen(m_look.muted);
  // One line each, spaced as the height was measured.
  const QStringList lines = g.space_text.split(QLatin1Char('\n'));
  // Guards against a division by zero when there are no lines.
  double line_h = g.space.height() / static_cast<double>(std::max<qsizetype>(lines.size(), 1));
  for (qsizetype i = 0; i < lines.size(); ++i) {
    p.drawText(QRectF(g.space.left(), g.space.top() + line_h * static_cast<double>(i), g.space.width(), line_h),
               Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, lines[i]);
  }
}

// One favourite: its entry with the pencil and remove buttons, or while it is renamed, the
// name input with the confirm and cancel buttons.
class FavoriteRow : public QWidget {
 public:
  // All six controls are made once; set_renaming switches which three are visible. The index is
  // fixed at creation, which holds because build_favorites only adds and removes rows at the end.
  FavoriteRow(size_t index, const PostFn& post, QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    m_entry = entry_button(this);
    m_entry->setObjectName(QStringLiteral("favorite_%1").arg(index));
    m_pencil = small_button(QStringLiteral("✎"), QStringLiteral("favorite_rename_%1").arg(index), this);
    m_remove = small_button(QStringLiteral("✕"), QStringLiteral("favorite_remove_%1").arg(index), this);
    m_input = new QLineEdit(this);
    set_zstyle(m_input, zstyle::INPUT);
    m_input->setFont(ui_font(13));
    m_input->setFixedHeight(27);  // a 13-px line at 1.3 and padding 5 above and below
    // Confirm and cancel get their object names only while their row is renamed.
    m_confirm = small_button(QStringLiteral("✓"), QString(), this);
    m_cancel = small_button(QStringLiteral("✕"), QString(), this);
    row->addWidget(m_entry, 1);
    row->addWidget(m_input, 1);
    for (QWidget* w : {m_pencil, m_remove, m_confirm, m_cancel}) row->addWidget(w);

    // Each lambda holds its own copy of the poster and the favourite's index.
    connect(m_entry, &QPushButton::clicked, this, [post, index] { post(Message::OpenFavorite{index}); });
    connect(m_pencil, &QPushButton::clicked, this, [post, index] { post(Message::StartFavoriteRename{index}); });
    connect(m_remove, &QPushButton::clicked, this, [post, index] { post(Message::RemoveFavorite{index}); });
    connect(m_input, &QLineEdit::textEdited, this,
            [post](const QString& text) { post(Message::FavoriteNameChanged{text.toStdString()}); });
    connect(m_input, &QLineEdit::returnPressed, this, [post] { post(Message::ConfirmFavoriteRename{}); });
    connect(m_confirm, &QPushButton::clicked, this, [post] { post(Message::ConfirmFavoriteRename{}); });
    connect(m_cancel, &QPushButton::clicked, this, [post] { post(Message::CancelFavoriteRename{}); });
  }

  // Shows the normal controls with the favourite's name, highlighted when it is the current
  // folder.
  void show_favorite(const Favorite& favorite, bool highlighted) {
    set_renaming(false);
    m_entry->set_runs({text_run(qs_name(favorite.name), ui_font(13), 13)});
    set_style_flag(m_entry, "highlight", highlighted);
  }

  // The text is set only when it differs, with signals blocked, so giving back what was just typed
  // neither moves the cursor nor posts FavoriteNameChanged again.
  void show_rename(const std::string& text) {
    set_renaming(true);
    QString t = QString::fromStdString(text);
    if (m_input->text() != t) {
      QSignalBlocker block(m_input);
      m_input->setText(t);
    }
  }

 private:
  // Visibility is changed only where it differs, so a render that keeps the mode makes no layout
  // changes.
  void set_renaming(bool on) {
    // Only the row being renamed carries the names of the rename controls.
    m_input->setObjectName(on ? QStringLiteral("favorite_name_input") : QString());
    m_confirm->setObjectName(on ? QStringLiteral("favorite_confirm") : QString());
    m_cancel->setObjectName(on ? QStringLiteral("favorite_cancel") : QString());
    const std::array<QWidget*, 3> normal = {m_entry, m_pencil, m_remove};
    const std::array<QWidget*, 3> renaming = {m_input, m_confirm, m_cancel};
    for (QWidget* w : normal) {
      if (w->isHidden() != on) w->setVisible(!on);
    }
    for (QWidget* w : renaming) {
      if (w->isHidden() == on) w->setVisible(on);
    }
  }

  LabelButton* m_entry = nullptr;
  LabelButton* m_pencil = nullptr;
  LabelButton* m_remove = nullptr;
  QLineEdit* m_input = nullptr;
  LabelButton* m_confirm = nullptr;
  LabelButton* m_cancel = nullptr;
};

SidebarView::SidebarView(PostFn post, QWidget* parent) : Panel(std::move(post), parent) {
  setObjectName(QStringLiteral("sidebar"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea(this);
  scroll->setObjectName(QStringLiteral("sidebar_scroll"));
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  // No sideways scrolling: cards and rows are fitted to the sidebar's width.
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->viewport()->setAutoFillBackground(false);
  outer->addWidget(scroll);

  auto* content = new QWidget(scroll);
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(10, 0, 10, 0);
  column->setSpacing(4);

  auto* top = new QWidget(content);
  top->setFixedHeight(4);
  m_home = entry_button(content);
  m_home->setObjectName(QStringLiteral("sidebar_home"));
  connect(m_home, &QPushButton::clicked, this, [this] { this->post(Message::NavigateTo{path_from_utf8(m_home_path)}); });

  // Each box starts hidden; build shows it only when it holds cards or rows.
  auto make_box = [content](QVBoxLayout*& layout) {
    auto* box = new QWidget(content);
    layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    box->hide();
    return box;
  };
  m_cards_box = make_box(m_cards_layout);
  m_favorites_box = make_box(m_favorites_layout);
  // Wraps in a narrow sidebar rather than being cut.
  m_empty_hint = new WrapLabel(content);
  m_empty_hint->setObjectName(QStringLiteral("favorites_empty"));
  m_empty_hint->setFont(ui_font(11.5));
  // With an ignored width and a 1-pixel minimum, the hint never forces the sidebar wider.
  m_empty_hint->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  m_empty_hint->setMinimumWidth(1);

  for (QWidget* w : {top, static_cast<QWidget*>(m_home), m_cards_box, m_favorites_box,
                     static_cast<QWidget*>(m_empty_hint)}) {
    column->addWidget(w);
  }
  column->addStretch(1);
  scroll->setWidget(content);
  // The panel behind the sidebar shows through: setWidget turned the content's filling on.
  content->setAutoFillBackground(false);
}

// A width change posts no render, so each card's fill is updated here from the widget's width.
void SidebarView::resizeEvent(QResizeEvent* event) {
  Panel::resizeEvent(event);
  // A narrow window or a drag changes the width without a rebuild; the bars follow it.
  for (DriveCard* card : m_cards) card->set_sidebar_width(static_cast<float>(width()));
}

void SidebarView::render(const AppState& state, const ThemeColors& colors) {
  // Everything is rebuilt only when the sidebar's version or the colours change.
  if (m_key.changed(state.sidebar_version, colors)) build(state, colors);
}

void SidebarView::build(const AppState& state, const ThemeColors& colors) {
  m_home_path = state.home_path;
  m_home->set_runs({text_run(icon_glyph(ICON_HOME), ui_font(13, false, FontFamily::Icons), 13),
                    text_run(QString::fromUtf8(fmt::format(" {}", HOME_LABEL[language_index(state.language)])),
                             ui_font(13), 13)});
  // The home entry is lit when the current path equals the home path exactly.
  set_style_flag(m_home, "highlight", state.current_path == state.home_path);
  build_drives(state, colors);
  build_favorites(state, colors);
}

void SidebarView::build_drives(const AppState& state, const ThemeColors& colors) {
  // Surplus cards are removed from the end, hidden at once and deleted later.
  while (m_cards.size() > state.drives.size()) {
    m_cards.back()->hide();
    m_cards.back()->deleteLater();
    m_cards.pop_back();
  }
  while (m_cards.size() < state.drives.size()) {
    size_t i = m_cards.size();
    auto* card = new DriveCard(m_cards_box);
    card->setObjectName(QStringLiteral("drive_card_%1").arg(i));
    // The click reads the root at the time of the click, so a card kept through a rebuild opens
    // its new drive; the bounds check covers a list that has shrunk.
    connect(card, &QPushButton::clicked, this, [this, i] {
      if (i < m_card_roots.size()) this->post(Message::NavigateTo{path_from_utf8(m_card_roots[i])});
    });
    m_cards_layout->addWidget(card);
    m_cards.push_back(card);
  }
  m_card_roots.clear();
  // The width the window gives the sidebar, taken from the state, because this widget may not have
  // its new size yet.
  float shown_width =
      files_pane_widths(state.window_size.first, state.sidebar_width, state.details_width, state.stats_tab).sidebar;
  std::optional<size_t> lit = highlighted_drive(state.drives, state.current_path);
  for (size_t i = 0; i < m_cards.size(); ++i) {
    const DriveInfo& d = state.drives[i];
    m_card_roots.push_back(d.root);
    m_cards[i]->set_look(drive_card_look(d, state.language, shown_width, colors));
    // An empty optional never equals an index, so no card is lit when no drive matches.
    set_style_flag(m_cards[i], "highlight", lit == i);
  }
  m_cards_box->setVisible(!m_cards.empty());
}

void SidebarView::build_favorites(const AppState& state, const ThemeColors& colors) {
  // As with the cards: rows are trimmed from the end and new rows appended.
  while (m_rows.size() > state.favorites.size()) {
    m_rows.back()->hide();
    m_rows.back()->deleteLater();
    m_rows.pop_back();
  }
  while (m_rows.size() < state.favorites.size()) {
    auto* row = new FavoriteRow(m_rows.size(), poster(), m_favorites_box);
    m_favorites_layout->addWidget(row);
    m_rows.push_back(row);
  }
  for (size_t i = 0; i < m_rows.size(); ++i) {
    const Favorite& f = state.favorites[i];
    // Only the row whose index matches renaming_favorite shows the input.
    if (state.renaming_favorite == i) m_rows[i]->show_rename(state.favorite_name_input);
    else m_rows[i]->show_favorite(f, state.current_path == f.path);
  }
  m_favorites_box->setVisible(!m_rows.empty());

  const UiTexts& texts = ui_texts(state.language);
  // Built from the view's pointer and length, as a string_view need not end in a null character.
  QString hint = QString::fromUtf8(texts.favorites_empty.data(), static_cast<qsizetype>(texts.favorites_empty.size()));
  // Text and style sheet are set only when they differ, which avoids needless relayout and
  // restyling.
  if (m_empty_hint->text() != hint) m_empty_hint->setText(hint);
  QString sheet = color_sheet(colors[ThemeColors::TEXT_MUTED]);
  if (m_empty_hint->styleSheet() != sheet) m_empty_hint->setStyleSheet(sheet);
  m_empty_hint->setVisible(m_rows.empty());
}
