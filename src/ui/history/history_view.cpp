// The History tab's left column.
#include "ui/widgets/pick_list.h"
#include "ui/history/history_view.h"

#include <fmt/format.h>

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyleOptionComboBox>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

#include "app/view/history_layout.h"
#include "utils/time_format.h"
#include "settings/texts.h"
#include "snapshot/snapshot_trend.h"
#include "ui/history/change_rows.h"
#include "ui/history/timeline_chart.h"
#include "ui/theme/fonts.h"
#include "ui/theme/styles.h"
#include "ui/widgets/fitted_label.h"
#include "ui/widgets/fitted_text.h"
#include "ui/widgets/label_button.h"
#include "ui/widgets/layout_helpers.h"
#include "utils/format.h"
#include "ui/widgets/qt_text.h"

namespace {

using C = ThemeColors;

// Sets the text only when it differs from the shown text, so the repeated renders leave an
// unchanged button alone.
void set_button_text(QPushButton* button, std::string_view text) {
  QString q = qs(text);
  if (button->text() != q) button->setText(q);
}

// The root pick list of the scrolled column: the wheel scrolls the column, never the choice of
// root, even when the list has come under the pointer. A root too long for the list is shown
// cut with "…", whole in the tool tip.
class ColumnPickList : public PickList {
 public:
  using PickList::PickList;

  // Only the painted text is fitted to the edit field; currentText() keeps the whole root, which
  // refresh_tip measures and shows as the tip.
  void initStyleOption(QStyleOptionComboBox* option) const override {
    PickList::initStyleOption(option);
    option->currentText = fitted_text(option->currentText, font(), text_room(*option));
  }

  // Call after the current item changed.
  void refresh_tip() {
    // Uses the base initStyleOption so the option describes the list without the fitted text; only
    // its edit field rect is needed here.
    QStyleOptionComboBox option;
    PickList::initStyleOption(&option);
    // The tip is empty whenever the whole current text fits the room, so a short root shows no
    // tip.
    QString tip = text_fits(currentText(), font(), text_room(option)) ? QString() : plain_tool_tip(currentText());
    if (toolTip() != tip) setToolTip(tip);
  }

 protected:
  // The ignored wheel event goes on to the parent widgets, so the scrolled column scrolls instead
  // of the choice changing.
  void wheelEvent(QWheelEvent* event) override { event->ignore(); }
  // A new width changes the room for the text, so whether it is cut, and so the tip, is worked out
  // again.
  void resizeEvent(QResizeEvent* event) override {
    PickList::resizeEvent(event);
    refresh_tip();
  }

 private:
  // The room is the width of the edit field less 2 px, the same measure for the painting in
  // initStyleOption and the tip test in refresh_tip.
  double text_room(const QStyleOptionComboBox& option) const {
    return style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this).width() - 2;
  }
};

// The picker buttons' padding and the room between their label and arrow.
constexpr int PICKER_PADDING = 8;
constexpr int PICKER_SPACING = 4;
// render_pickers clamps each picker button's width between these bounds; the buttons start at the
// upper one.
constexpr int PICKER_MIN_WIDTH = 90;
constexpr int PICKER_MAX_WIDTH = 220;
// The history column's side padding, and the ranking's scroll bar beside it.
constexpr int COLUMN_PADDING = 12;
// Also subtracted from the column width when the picker buttons are sized, so they fit beside the
// ranking's scroll bar.
constexpr int RANKING_BAR_WIDTH = 3;

}  // namespace

FramedBox::FramedBox(double radius, QWidget* parent) : QWidget(parent), m_radius(radius) {}

// Repaints only when the fill or the border has changed, so renders with the same look cost
// nothing.
void FramedBox::set_look(const QColor& fill, const QColor& border) {
  if (fill == m_fill && border == m_border) return;
  m_fill = fill;
  m_border = border;
  update();
}

void FramedBox::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(m_border, 1));
  p.setBrush(m_fill);
  // Inset by half a pixel so the 1 px antialiased border lies on pixel centres inside the widget
  // instead of being half cut off at its edges.
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), m_radius, m_radius);
}

HistoryView::HistoryView(PostFn post, QWidget* parent) : Panel(std::move(post), parent) {
  setObjectName(QStringLiteral("history_view"));
  // The column is one scrollable: the upper block and the ranking's title scroll with the
  // ranking's rows, so that a low window shows the cards, the chart and every row in turn
  // instead of a ranking two rows tall inside another scrollable.
  m_rows = new ChangeRowsArea(this);
  m_rows->setObjectName(QStringLiteral("history_ranking"));
  set_scroll_bar_size(m_rows, RANKING_BAR_WIDTH, RANKING_BAR_WIDTH);
  // The 12 px sides match the upper block's margins and the ranking title's padding, so the rows
  // line up under them.
  m_rows->set_margins(COLUMN_PADDING, 12 + 16);
  // Ranking rows are always folders, so the is_dir flag is not needed here; a click only selects
  // the folder.
  m_rows->set_on_click([this](const std::string& path, bool) { this->post(Message::SelectChangeFolder{path}); });
  auto* leading = new QWidget;
  leading->setObjectName(QStringLiteral("history_upper"));
  QVBoxLayout* column = bare_column(leading);
  column->addWidget(build_upper());
  column->addWidget(build_ranking_title());
  // The upper block and the ranking title go into one leading widget, so both scroll above the
  // rows as a single block.
  m_rows->set_leading(leading);
  bare_column(this)->addWidget(m_rows);
}

// Stacks, top to bottom: the root row, the two pickers, the compare and export buttons, the hint
// box, the three cards and the trend chart. The hint box and the cards are never shown together;
// render_summary picks one.
QWidget* HistoryView::build_upper() {
  auto* upper = new QWidget;
  auto* column = bare_column(upper);
  column->setContentsMargins(12, 12, 12, 0);

  QHBoxLayout* root_row = bare_row();
  m_root_label = new_label(upper, 11.5);
  m_root_list = new ColumnPickList(upper);
  m_root_list->setObjectName(QStringLiteral("history_root_list"));
  set_zstyle(m_root_list, zstyle::PICK_LIST);
  m_root_list->setFont(ui_font(11.5));
  m_root_list->setMaximumWidth(180);
  m_root_list->setMinimumWidth(80);
  m_root_list->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  m_root_list->setFocusPolicy(Qt::NoFocus);
  // activated fires only on a user's choice; render changes the index under a QSignalBlocker, so
  // its own changes post nothing.
  connect(m_root_list, &QComboBox::activated, this, [this](int index) {
    // Each item carries its key: two roots shown alike are still two choices.
    QVariant key = m_root_list->itemData(index);
    // An item without valid data posts no choice.
    if (key.isValid()) this->post(history_root_choice(key.toString().toStdString()));
  });
  m_count = new_label(upper, 11.5);
  m_count->setObjectName(QStringLiteral("history_point_count"));
  root_row->addWidget(m_root_label, 0, Qt::AlignVCenter);
  root_row->addSpacing(6);
  root_row->addWidget(m_root_list, 1, Qt::AlignVCenter);
  root_row->addSpacing(8);
  root_row->addWidget(m_count, 0, Qt::AlignVCenter);
  root_row->addStretch(0);
  column->addLayout(root_row);
  column->addSpacing(6);

  // Fills the label and button members through the references, and returns the block for the
  // picker row.
  auto picker = [&](QLabel*& label, LabelButton*& button, const char* name, bool older) {
    QHBoxLayout* block = bare_row(6);
    label = new_label(upper, 11.5);
    button = new LabelButton(upper);
    button->setObjectName(QString::fromUtf8(name));
    set_zstyle(button, zstyle::OUTLINE);
    button->set_padding(QMargins(PICKER_PADDING, 3, PICKER_PADDING, 3));
    button->set_spacing(PICKER_SPACING);
    // A starting width only; render_pickers sets the width that fits the column.
    button->setFixedWidth(PICKER_MAX_WIDTH);
    label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    connect(button, &QPushButton::clicked, this, [this, older] {
      // Each button toggles its own picker and switches from the other one: older posts 2, or 0
      // when picker 2 is already open; newer posts 1, or 0 when picker 1 is open. With picker 1
      // open, a click on older posts 2.
      uint8_t which = older ? (m_picker_open == 2 ? 0 : 2) : (m_picker_open == 1 ? 0 : 1);
      this->post(Message::OpenSnapshotPicker{which});
    });
    block->addWidget(label, 0, Qt::AlignVCenter);
    block->addWidget(button, 0, Qt::AlignVCenter);
    return block;
  };
  QHBoxLayout* picker_row = bare_row();
  picker_row->addLayout(picker(m_older_label, m_older, "history_older_picker", true));
  picker_row->addSpacing(6);
  picker_row->addLayout(picker(m_newer_label, m_newer, "history_newer_picker", false));
  picker_row->addStretch(1);
  column->addLayout(picker_row);
  column->addSpacing(4);

  QHBoxLayout* buttons = bare_row();
  // The message is captured by value and posted again on each click.
  auto button = [&](const char* name, Message message) {
    auto* b = new QPushButton(upper);
    b->setObjectName(QString::fromUtf8(name));
    set_zstyle(b, zstyle::OUTLINE);
    set_button_padding(b, 3, 10);
    b->setFont(ui_font(11.5));
    b->setFocusPolicy(Qt::NoFocus);
    connect(b, &QPushButton::clicked, this, [this, message] { this->post(message); });
    return b;
  };
  m_compare = button("history_compare", Message::CompareSnapshots{});
  m_export = button("history_export", Message::ExportReport{});
  buttons->addWidget(m_compare);
  buttons->addSpacing(4);
  buttons->addWidget(m_export);
  buttons->addStretch(1);
  column->addLayout(buttons);
  column->addSpacing(12);

  m_hint_box = new QWidget(upper);
  auto* hint_column = bare_column(m_hint_box);
  // The hint text sits with 16 px above and below, centred and word-wrapped, in place of the
  // cards.
  hint_column->setContentsMargins(0, 16, 0, 16);
  m_hint = new_label(m_hint_box, 11.5);
  m_hint->setObjectName(QStringLiteral("history_summary_hint"));
  m_hint->setAlignment(Qt::AlignHCenter);
  m_hint->setWordWrap(true);
  hint_column->addWidget(m_hint);
  column->addWidget(m_hint_box);

  m_cards = new QWidget(upper);
  QHBoxLayout* cards = bare_row(8);
  m_cards->setLayout(cards);
  m_older_card = build_card(m_cards);
  m_newer_card = build_card(m_cards);
  m_change_card = build_card(m_cards);
  m_older_card.box->setObjectName(QStringLiteral("history_card_older"));
  m_newer_card.box->setObjectName(QStringLiteral("history_card_newer"));
  m_change_card.box->setObjectName(QStringLiteral("history_card_change"));
  // Each card gets stretch 1, so the three share the row's width equally.
  for (Card* card : {&m_older_card, &m_newer_card, &m_change_card}) cards->addWidget(card->box, 1);
  column->addWidget(m_cards);

  m_trend = new QWidget(upper);
  auto* trend_column = bare_column(m_trend);
  trend_column->addSpacing(12);
  m_trend_title = new_label(m_trend, 15, true);
  m_trend_title->setObjectName(QStringLiteral("history_trend_title"));
  trend_column->addWidget(m_trend_title);
  trend_column->addSpacing(4);
  m_chart_frame = new FramedBox(4, m_trend);
  auto* frame_column = bare_column(m_chart_frame);
  // The 1 px margins keep the chart inside the frame's 1 px border.
  frame_column->setContentsMargins(1, 1, 1, 1);
  m_chart = new TimelineChart(m_chart_frame);
  frame_column->addWidget(m_chart);
  trend_column->addWidget(m_chart_frame);
  column->addWidget(m_trend);
  column->addSpacing(12);
  return upper;
}

// Stacks three labels in the framed box: the title and sub line at 11.5 and the value at 18.
HistoryView::Card HistoryView::build_card(QWidget* parent) {
  Card card;
  card.box = new FramedBox(6, parent);
  auto* column = bare_column(card.box, 3);
  column->setContentsMargins(12, 10, 12, 10);
  auto label = [&](double px) {
    auto* l = new FittedLabel(FittedLabel::Mode::Shrink, card.box);
    l->setFont(ui_font(px));
    return l;
  };
  card.title = label(11.5);
  card.value = label(18);
  card.sub = label(11.5);
  card.value->setObjectName(QStringLiteral("history_card_value"));
  card.sub->setObjectName(QStringLiteral("history_card_sub"));
  column->addWidget(card.title);
  column->addWidget(card.value);
  column->addWidget(card.sub);
  return card;
}

QWidget* HistoryView::build_ranking_title() {
  m_ranking = new QWidget;
  auto* column = bare_column(m_ranking);
  // Same side padding as the rows' margins, so the title lines up with the columns below it.
  column->setContentsMargins(COLUMN_PADDING, 0, COLUMN_PADDING, 0);
  m_ranking_title = new_label(m_ranking, 15, true);
  m_ranking_title->setObjectName(QStringLiteral("history_ranking_title"));
  column->addWidget(m_ranking_title);
  column->addSpacing(4);
  return m_ranking;
}

void HistoryView::render(const AppState& s, const ThemeColors& colors) {
  const UiTexts& t = ui_texts(s.language);
  QColor muted = colors[C::TEXT_MUTED];
  set_label(m_root_label, qs(t.snapshot_dir_label), muted);
  RootChoices choices = history_root_options(s);
  // The combo is rebuilt only when the options change; signals are blocked so the clearing and
  // refilling post no root choice.
  if (choices.options != m_root_options) {
    QSignalBlocker block(m_root_list);
    m_root_list->clear();
    for (const RootOption& option : choices.options) {
      // The label is what is shown and the key is stored as item data, which the activated handler
      // posts.
      m_root_list->addItem(qs_path(option.label), QVariant(qs(option.key)));
    }
    m_root_options = choices.options;
  }
  // With no selection the index is -1, and the combo shows its placeholder, set just below to the
  // selected root's label.
  int index = choices.selected ? static_cast<int>(*choices.selected) : -1;
  if (m_root_list->currentIndex() != index) {
    QSignalBlocker block(m_root_list);
    m_root_list->setCurrentIndex(index);
  }
  if (m_root_list->placeholderText() != qs_path(choices.selected_label)) {
    m_root_list->setPlaceholderText(qs_path(choices.selected_label));
  }
  // m_root_list is always built as a ColumnPickList in build_upper, which this cast relies on. It
  // runs after the options and the index are set, as the current text may have changed.
  static_cast<ColumnPickList*>(m_root_list)->refresh_tip();
  set_label(m_count, qs(fmt::format("{} {}", s.snapshots.size(), t.points_unit)), muted);
  render_pickers(s, colors);
  render_summary(s, colors);
  render_trend(s, colors);
  render_ranking(s, colors);
}

void HistoryView::render_pickers(const AppState& s, const ThemeColors& colors) {
  const UiTexts& t = ui_texts(s.language);
  // Kept for the picker buttons' click handlers, which toggle against the picker now open.
  m_picker_open = s.picker_open;
  auto pick_label = [&](std::optional<size_t> pick) {
    // An empty label is an entry whose trend has not come yet.
    if (pick && *pick < s.trend_labels.size() && !s.trend_labels[*pick].empty()) return qs(s.trend_labels[*pick]);
    return qs(t.none_selected);
  };
  set_label(m_older_label, qs(fmt::format("📅 {}:", t.older_snapshot)), colors[C::TEXT_MUTED]);
  set_label(m_newer_label, qs(fmt::format("📅 {}:", t.newer_snapshot)), colors[C::TEXT_MUTED]);
  // Both buttons are 220 wide where the column has room; a narrow column shares what its
  // padding, the ranking's scroll bar, the labels and the spaces between them leave.
  // Measured once per text: the labels' emoji is a picture that each measuring decodes anew.
  auto label_width = [](QLabel* label, MeasuredText& measured) {
    // Measures again only when the label's text has changed; a negative width means nothing has
    // been measured yet.
    if (measured.width < 0 || measured.text != label->text()) {
      measured.text = label->text();
      measured.width = static_cast<int>(std::ceil(QFontMetricsF(label->font()).horizontalAdvance(measured.text)));
    }
    return measured.width;
  };
  // The room is the column width less both paddings, the ranking's scroll bar, three 6 px gaps and
  // the two labels. For a 500 px column with labels 90 and 95 wide it is 500 - 24 - 3 - 18 - 185 =
  // 270, so each button gets 135.
  int room = history_column_width(s) - 2 * COLUMN_PADDING - RANKING_BAR_WIDTH - 3 * 6 -
             label_width(m_older_label, m_older_label_width) - label_width(m_newer_label, m_newer_label_width);
  int button_width = std::clamp(room / 2, PICKER_MIN_WIDTH, PICKER_MAX_WIDTH);
  // minimumWidth is checked too, since both buttons start fixed at PICKER_MAX_WIDTH; both always
  // get the same width.
  if (m_older->width() != button_width || m_older->minimumWidth() != button_width) {
    m_older->setFixedWidth(button_width);
    m_newer->setFixedWidth(button_width);
  }
  // The pick's label gives way to the arrow: cut with "…", whole in the tool tip.
  auto render_picker = [&](LabelButton* button, PickerLook& look, std::optional<size_t> pick, bool open) {
    QString label = pick_label(pick);
    // A button is laid out again only when its width, its open state or its label changed since
    // the last render.
    if (look.width == button_width && look.open == open && look.label == label) return;
    look = {label, button_width, open};
    QFont font = ui_font(11.5);
    QString arrow = open ? QStringLiteral("▲") : QStringLiteral("▼");
    // The label gets the button width less both paddings, the gap, the arrow's width and 1 px. For
    // a 135 px button and an 8 px arrow that leaves 135 - 16 - 4 - 8 - 1 = 106 px.
    double label_room =
        button_width - 2 * PICKER_PADDING - PICKER_SPACING - QFontMetricsF(font).horizontalAdvance(arrow) - 1;
    QString shown = fitted_text(label, font, label_room);
    button->set_runs({text_run(shown, font, 11.5), text_run(arrow, font, 11.5)});
    QString tip = shown != label ? plain_tool_tip(label) : QString();
    if (button->toolTip() != tip) button->setToolTip(tip);
  };
  // The older button shows pick b and is open with picker 2, the newer shows pick a with picker 1,
  // matching the values the click handlers post.
  render_picker(m_older, m_older_look, s.snapshot_pick_b, s.picker_open == 2);
  render_picker(m_newer, m_newer_look, s.snapshot_pick_a, s.picker_open == 1);
  set_button_text(m_compare, t.compare_button);
  // Compare needs both picks; export needs a comparison and is disabled, with its text swapped,
  // while an export is running.
  m_compare->setEnabled(s.snapshot_pick_a.has_value() && s.snapshot_pick_b.has_value());
  set_button_text(m_export, s.export_rx ? t.exporting : t.export_button);
  m_export->setEnabled(s.comparison.has_value() && !s.export_rx);
}

void HistoryView::render_summary(const AppState& s, const ThemeColors& colors) {
  const UiTexts& t = ui_texts(s.language);
  bool loaded = s.comparison.has_value();
  m_hint_box->setVisible(!loaded);
  m_cards->setVisible(loaded);
  if (!loaded) {
    // Without a comparison the hint shows, in this order of precedence, that one is being
    // computed, the error in the danger color, or the prompt to compare.
    if (s.comparison_rx) set_label(m_hint, qs(t.computing), colors[C::TEXT_MUTED]);
    else if (s.comparison_error) set_label(m_hint, qs_line(*s.comparison_error), colors[C::DANGER]);
    else set_label(m_hint, qs(t.compare_hint), colors[C::TEXT_MUTED]);
    return;
  }
  int64_t bias = LOCAL_ZONE;
  auto snapshot_card = [&](Card& card, int tint, std::string_view title, const std::optional<DailySnapshot>& snap) {
    card.box->set_look(colors[tint], colors[C::PANEL_BORDER]);
    card.title->set_look(qs(title), colors[C::TEXT_MUTED]);
    card.value->set_look(qs(snap ? format_size(snap->total_size) : std::string()), colors[C::TEXT]);
    card.sub->set_look(
        qs(snap ? format_local_datetime(static_cast<int64_t>(snap->timestamp), bias) : std::string()),
        colors[C::TEXT_MUTED]);
  };
  // The older card shows snapshot b in magenta and the newer shows snapshot a in cyan; an absent
  // snapshot leaves the value and date empty.
  snapshot_card(m_older_card, C::TINT_MAGENTA, t.older_short, s.snapshot_b);
  snapshot_card(m_newer_card, C::TINT_CYAN, t.newer_short, s.snapshot_a);
  const SnapshotComparison& cmp = *s.comparison;
  // Growth takes the warning color, shrinkage success, and a zero change stays muted.
  int tone = cmp.total_delta > 0 ? C::WARNING : (cmp.total_delta < 0 ? C::SUCCESS : C::TEXT_MUTED);
  m_change_card.box->set_look(colors[C::TINT_AMBER], colors[C::PANEL_BORDER]);
  m_change_card.title->set_look(qs(t.total_change), colors[C::TEXT_MUTED]);
  m_change_card.value->set_look(qs(signed_size_text(cmp.total_delta)), colors[tone]);
  m_change_card.sub->set_look(qs(signed_percent_text(cmp.total_delta, cmp.total_delta_pct)), colors[tone]);
}

void HistoryView::render_trend(const AppState& s, const ThemeColors& colors) {
  std::vector<TrendPoint> points;
  // Points are built only while a comparison is shown; fewer than two hide the whole trend block,
  // title included.
  if (s.comparison) points = history_trend_points(s.snapshots, s.trend_sizes);
  bool shown = points.size() >= 2;
  m_trend->setVisible(shown);
  if (!shown) return;
  const UiTexts& t = ui_texts(s.language);
  set_label(m_trend_title, qs(fmt::format("{} ({}{})", t.usage_trend_title, points.size(), t.points_suffix)),
            colors[C::TEXT]);
  m_chart_frame->set_look(colors[C::PANEL], colors[C::PANEL_BORDER]);
  m_chart->set_series(std::move(points), colors, LOCAL_ZONE);
}

// The key covers the comparison's data pointer, its size and total delta, the selected folder, the
// language and the theme; the same key returns at once.
void HistoryView::render_ranking(const AppState& s, const ThemeColors& colors) {
  m_ranking->setVisible(s.comparison.has_value());
  if (!s.comparison) {
    // Clears the rows only when a ranking was shown, so every render without a comparison does no
    // more than reset the key.
    if (m_ranking_key) m_rows->set_context(nullptr, true);
    m_ranking_key.reset();
    m_ranked.reset();
    return;
  }
  const UiTexts& t = ui_texts(s.language);
  set_label(m_ranking_title, qs(t.change_ranking_title), colors[C::TEXT]);
  const SnapshotComparison& cmp = *s.comparison;
  RankingKey key{cmp.dir_changes.data(), cmp.dir_changes.size(), cmp.total_delta, s.change_folder,
                 static_cast<int>(s.language), colors.light()};
  if (m_ranking_key == key) return;
  // Only a change in the comparison itself, or no ranking yet, counts as a new list. A new folder,
  // language or theme reuses the ranking and keeps the scroll position.
  bool new_list = !m_ranking_key || m_ranking_key->dirs != key.dirs || m_ranking_key->dir_count != key.dir_count ||
                  m_ranking_key->total_delta != key.total_delta || !m_ranked;
  m_ranking_key = key;
  if (new_list) {
    ChangeRanking ranking = rank_top_level_changes(cmp);
    m_ranked = std::make_shared<const std::vector<size_t>>(std::move(ranking.rows));
    m_ranked_max = ranking.max_magnitude;
  }
  auto ctx = std::make_shared<ChangeRowsContext>();
  ctx->kind = ChangeListKind::Ranking;
  ctx->count = m_ranked->size();
  ctx->max_magnitude = m_ranked_max;
  ctx->colors = colors;
  ctx->rank_width = change_rank_width(ctx->count);
  ctx->titles = {qs(t.ranking_column_directory), qs(t.ranking_column_old_size), qs(t.ranking_column_new_size),
                 qs(t.ranking_column_change), qs(t.ranking_column_percent)};
  const SnapshotComparison* comparison = &cmp;
  // The row builders hold the ranking by shared pointer, so the order they index stays alive with
  // the context even after a new ranking replaces m_ranked.
  auto ranked = m_ranked;
  std::optional<std::string> folder = s.change_folder;
  ctx->row = [comparison, ranked, folder](size_t i) {
    const DirChange& c = comparison->dir_changes.at((*ranked)[i]);
    ChangeRowData row;
    bool growth = c.delta > 0;
    // i is the position in the ranking, so the first row reads "1. ↗" for growth; a zero delta
    // gets the ↘ arrow, as growth needs a delta above zero.
    row.rank = qs(fmt::format("{}. {}", i + 1, growth ? "↗" : "↘"));
    row.is_dir = true;
    row.name = qs_name(c.name);
    row.old_text = qs(format_size(c.old_size));
    row.new_text = qs(format_size(c.new_size));
    row.delta = c.delta;
    row.change_text = qs(signed_size_text(c.delta));
    row.percent_text = qs(signed_percent_text(c.delta, c.delta_pct));
    // The folder is copied into the builder, so the highlight follows the selection as it stood at
    // this render.
    row.selected = ranking_row_selected(c.path.text(), folder);
    return row;
  };
  ctx->path = [comparison, ranked](size_t i) { return comparison->dir_changes.at((*ranked)[i]).path.text(); };
  // A new list scrolls back to the first row; a new selection, language or theme keeps the place.
  m_rows->set_context(std::move(ctx), new_list);
}
