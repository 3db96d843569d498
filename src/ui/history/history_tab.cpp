// The History tab's two columns.
#include "ui/history/history_tab.h"

#include <QHBoxLayout>

#include "app/view/history_layout.h"
#include "ui/history/change_details_view.h"
#include "ui/history/history_view.h"
#include "ui/widgets/pane_divider.h"

// Lays out the tab as one row: the history column, the divider, then the change details, which
// alone has stretch 1 and so takes whatever width the other two leave. render passes the same
// state and colors to all three.
HistoryTab::HistoryTab(PostFn post, QWidget* parent) : Panel(std::move(post), parent) {
  setObjectName(QStringLiteral("history_tab"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  m_history = new HistoryView(poster(), this);
  m_divider = new PaneDivider(poster(), Divider::HistorySplit, this);
  m_details = new ChangeDetailsView(poster(), this);
  row->addWidget(m_history);
  row->addWidget(m_divider);
  row->addWidget(m_details, 1);
}

void HistoryTab::render(const AppState& s, const ThemeColors& colors) {
  // Hidden tabs draw nothing: the Tick renders every 50 ms while work is pending.
  if (s.main_view != MainTab::History) return;
  int width = history_column_width(s);
  // Checks both bounds before calling setFixedWidth, so a render with an unchanged width sets
  // nothing.
  if (m_history->minimumWidth() != width || m_history->maximumWidth() != width) m_history->setFixedWidth(width);
  m_history->render(s, colors);
  m_divider->render(s, colors);
  m_details->render(s, colors);
}
