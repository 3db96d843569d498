// The History tab: the history column and the change details side by side, with the History
// divider between them.
#pragma once

#include "ui/widgets/panel.h"

class HistoryView;
class ChangeDetailsView;
class PaneDivider;

class HistoryTab : public Panel {
 public:
  explicit HistoryTab(PostFn post, QWidget* parent = nullptr);
  void render(const AppState& state, const ThemeColors& colors) override;

  HistoryView* history() const { return m_history; }
  ChangeDetailsView* details() const { return m_details; }

 private:
  HistoryView* m_history = nullptr;
  PaneDivider* m_divider = nullptr;
  ChangeDetailsView* m_details = nullptr;
};
