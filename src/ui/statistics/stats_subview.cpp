// The shared frame of the statistics subviews.
#include "ui/statistics/stats_subview.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>

#include "stats/stats_texts.h"
#include "ui/theme/styles.h"
#include "ui/widgets/qt_text.h"

namespace {

}  // namespace

StatsSubview::StatsSubview(PostFn post, int list_width, DetailRowsArea::Kind kind, QWidget* parent)
    : QWidget(parent), m_post(std::move(post)) {
  // Narrower than the card list and the detail list's fixed columns, the subview scrolls
  // sideways, as the file list does, instead of drawing its panels over each other.
  auto* outer = new QHBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea(this);
  scroll->setObjectName(QStringLiteral("stats_subview_scroll_x"));
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  set_scroll_bar_size(scroll, 5, 5);
  outer->addWidget(scroll);
  auto* frame = new QWidget;
  frame->setObjectName(QStringLiteral("stats_subview_frame"));
  frame->setMinimumWidth(list_width + 1 + 10 + DETAIL_PANEL_MIN_WIDTH);
  scroll->setWidget(frame);
  auto* row = new QHBoxLayout(frame);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  m_list = new StatsListPanel(m_post, list_width, frame);
  auto* right = new QWidget(frame);
  auto* right_layout = new QHBoxLayout(right);
  // Two pixels on the right keep the detail list's scroll handle apart from the pane divider
  // beside it, which is drawn in the same colour and would make the handle read wider.
  right_layout->setContentsMargins(10, 0, 2, 0);
  right_layout->setSpacing(0);
  m_right = new QStackedWidget(right);
  m_placeholder = make_muted_text(m_right);
  m_detail = new DetailPanel(m_post, kind, m_right);
  m_right->addWidget(m_placeholder);
  m_right->addWidget(m_detail);
  right_layout->addWidget(m_right);
  row->addWidget(m_list);
  row->addWidget(make_divider(frame, true));
  row->addWidget(right, 1);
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

void StatsSubview::forget() {
  m_detail->forget();
  if (m_list->cards()->context() != nullptr) m_list->cards()->set_context(nullptr);
}
