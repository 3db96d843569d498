// The shared frame of the statistics subviews.
#include "ui/statistics/stats_subview.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "stats/stats_texts.h"
#include "ui/theme/fonts.h"
#include "ui/theme/styles.h"
#include "ui/widgets/pick_list.h"
#include "ui/widgets/qt_text.h"
#include "utils/format.h"

namespace {

// Left padding of the right side, and the gap kept on its right.
constexpr int RIGHT_PAD_LEFT = 10;
constexpr int RIGHT_PAD_RIGHT = 2;

}  // namespace

StatsSubview::StatsSubview(PostFn post, int list_width, DetailRowsArea::Kind kind, QWidget* parent)
    : QWidget(parent), m_post(std::move(post)), m_list_width(list_width) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  m_list = new StatsListPanel(m_post, list_width, this);
  m_divider = make_divider(this, true);
  auto* right = new QWidget(this);
  auto* right_column = new QVBoxLayout(right);
  // Two pixels on the right keep the detail list's scroll handle apart from the pane divider
  // beside it, which is drawn in the same colour and would make the handle read wider.
  right_column->setContentsMargins(RIGHT_PAD_LEFT, 0, RIGHT_PAD_RIGHT, 0);
  right_column->setSpacing(0);

  m_pick_bar = new QWidget(right);
  m_pick_bar->setObjectName(QStringLiteral("stats_card_pick_bar"));
  auto* pick_row = new QHBoxLayout(m_pick_bar);
  pick_row->setContentsMargins(12, 6, 12, 2);
  m_pick = new PickList(m_pick_bar);
  m_pick->setObjectName(QStringLiteral("stats_card_pick"));
  m_pick->setFont(ui_font(13));
  m_pick->setFocusPolicy(Qt::NoFocus);
  m_pick->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  m_pick->setMinimumContentsLength(4);
  m_pick->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  set_zstyle(m_pick, zstyle::PICK_LIST);
  pick_row->addWidget(m_pick);
  connect(m_pick, &QComboBox::activated, this, [this](int index) {
    const StatsCardsContext* cards = m_list->cards()->context();
    if (cards != nullptr && index >= 0 && static_cast<size_t>(index) < cards->cards.size()) {
      m_post(cards->cards[static_cast<size_t>(index)].message);
    }
  });
  m_pick_bar->hide();

  m_right = new QStackedWidget(right);
  m_placeholder = make_muted_text(m_right);
  m_detail = new DetailPanel(m_post, kind, m_right);
  m_right->addWidget(m_placeholder);
  m_right->addWidget(m_detail);
  right_column->addWidget(m_pick_bar);
  right_column->addWidget(m_right, 1);
  row->addWidget(m_list);
  row->addWidget(m_divider);
  row->addWidget(right, 1);
}

void StatsSubview::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The card list beside the narrowest detail panel, or else the compact frame.
  set_compact(event->size().width() < m_list_width + 1 + RIGHT_PAD_LEFT + RIGHT_PAD_RIGHT + DETAIL_PANEL_MIN_WIDTH);
}

void StatsSubview::set_compact(bool compact) {
  if (compact == m_compact) return;
  m_compact = compact;
  m_list->setVisible(!compact);
  m_divider->setVisible(!compact);
  m_pick_bar->setVisible(compact);
  // The pick list names the opened card and its size: the heading would repeat it in the
  // little height a compact frame has.
  m_detail->set_heading_visible(!compact);
  if (compact) fill_pick();
}

void StatsSubview::set_cards(std::shared_ptr<const StatsCardsContext> cards) {
  m_list->cards()->set_context(std::move(cards));
  m_pick_filled = false;
  if (m_compact) fill_pick();
}

void StatsSubview::fill_pick() {
  if (m_pick_filled) return;
  m_pick_filled = true;
  // Filled only while compact: an extension list may hold thousands of cards.
  QSignalBlocker block(m_pick);
  m_pick->clear();
  const StatsCardsContext* cards = m_list->cards()->context();
  if (cards == nullptr) return;
  int selected = -1;
  for (size_t i = 0; i < cards->cards.size(); ++i) {
    const StatsCard& card = cards->cards[i];
    m_pick->addItem(card.name + QStringLiteral("  ") + qs(format_size(card.total_size)));
    m_pick->setItemData(static_cast<int>(i), card.full_name, Qt::ToolTipRole);
    if (card.selected) selected = static_cast<int>(i);
  }
  m_pick->setCurrentIndex(selected);
}

void StatsSubview::render_list_frame(const AppState& s, StatsSort sort, uint64_t total, const ThemeColors& colors) {
  auto& chips = m_list->sort_chips();
  for (size_t i = 0; i < chips.size(); ++i) {
    auto value = static_cast<StatsSort>(i);
    set_chip(chips[i], qs(stats_sort_label(s.language, value)), sort == value);
  }
  m_list->total()->set_content(qs(stats_header_label(s.language, "total")), total, colors);
}

void StatsSubview::show_placeholder(const QString& text) {
  if (m_placeholder->text() != text) m_placeholder->setText(text);
  if (m_right->currentWidget() != m_placeholder) m_right->setCurrentWidget(m_placeholder);
}

void StatsSubview::show_detail(const AppState& s, const CategoryStats& stats, const DetailPanelInput& input,
                               const ThemeColors& colors) {
  if (m_right->currentWidget() != m_detail) m_right->setCurrentWidget(m_detail);
  m_detail->render(s, stats, input, colors);
}

void StatsSubview::remember_stats(const CategoryStats& stats) {
  m_stats = &stats;
  m_stats_tree = stats.tree;
}

void StatsSubview::forget_unless(const CategoryStats* current) {
  if (current != nullptr && current == m_stats && current->tree == m_stats_tree) return;
  forget();
}

void StatsSubview::forget() {
  m_stats = nullptr;
  m_stats_tree.reset();
  m_detail->forget();
  if (m_list->cards()->context() != nullptr) set_cards(nullptr);
}
