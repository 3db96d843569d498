// Handlers of the window, keys, pane dividers and list scrolling.
#include <algorithm>
#include <cmath>

#include "app/view/cleanup_content.h"
#include "app/handlers.h"
#include "app/view/history_layout.h"
#include "app/view/pane_layout.h"
#include "app/update.h"
#include "file_ops/file_operations.h"
#include "utils/path_text.h"
#include "utils/text.h"
#include "utils/thread.h"
#include "utils/utf8.h"

namespace {

// Height of one file-list row, and the rows built above the first visible one.
constexpr float ROW_HEIGHT = 52;
constexpr size_t ROWS_ABOVE = 6;

FilesPaneWidths shown_panes(const AppState& s, float window_width) {
  return files_pane_widths(window_width, s.sidebar_width, s.details_width, s.stats_tab);
}

// The file list's name column in a window `window_width` wide.
float list_name_width(const AppState& s, float window_width) {
  return name_column_width(shown_panes(s, window_width).middle);
}

float clamp_width(float value, float lower, float upper) {
  return std::min(std::max(value, lower), upper);
}

float history_split_upper(const AppState& s) { return std::max(s.window_size.first - 200, 200.0f); }

}  // namespace

Task handle(AppState&, Message::ShowWindow&) { return Task(Task::SetWindowVisible{true}); }

Task handle(AppState&, Message::WindowCloseRequested&) {
  // The program keeps running; the window goes to the tray (minimised while there is none).
  return Task(Task::SetWindowVisible{false});
}

Task handle(AppState& s, Message::RequestExit&) {
  s.dialog = ModalDialog{ModalDialog::ExitConfirm{}};
  return Task::none();
}

Task handle(AppState& s, Message::OpenExternal& m) {
  // The address may come from the network: only web pages and mail addresses are opened.
  if (!is_openable_address(m.target)) return Task::none();
  (void)spawn_detached([tx = s.track_open(), ops = s.file_system, address = std::move(m.target)]() mutable {
    shell_open_worker(std::move(tx), std::move(ops), std::move(address));
  });
  return Task::none();
}

Task handle(AppState& s, Message::ModifiersChanged& m) {
  s.modifiers = m.modifiers;
  return Task::none();
}

Task handle(AppState& s, Message::RenameSelected&) {
  if (s.modal_open() || s.context_menu || s.selection.empty()) return Task::none();
  const Path item = s.selection.first(1).front().path();
  s.rename_target = item;
  // Shown as the context menu's Rename shows it: hidden characters visible, mapped back on
  // confirming.
  s.rename_name = rename_box_name(item);
  s.rename_input = show_hidden_characters(s.rename_name);
  return Task::none();
}

Task handle(AppState& s, Message::OpenSelected&) {
  // Enter under a dialog or menu belongs to it, never to the selection hidden behind it.
  if (s.modal_open() || s.context_menu || s.selection.empty()) return Task::none();
  return update(s, Message::OpenItem{s.selection.first(1).front()});
}

Task handle(AppState& s, Message::Escape&) {
  if (s.dialog) {
    s.dialog.reset();
  } else if (s.rename_target) {
    s.rename_target.reset();
    s.rename_input.clear();
  } else if (s.editing_path) {
    s.editing_path = false;
    s.path_bar_text = s.current_path;
    s.header_version += 1;
  } else if (s.context_menu) {
    s.context_menu.reset();
    return s.restore_list_scroll();
  } else if (s.settings_open) {
    s.settings_open = false;
    s.header_version += 1;
  } else if (s.about_open) {
    s.about_open = false;
    s.header_version += 1;
  } else if (s.renaming_favorite) {
    // The favourite's name box drops what was typed, as its cancel button does.
    return update(s, Message::CancelFavoriteRename{});
  }
  return Task::none();
}

Task handle(AppState& s, Message::FileListScrolled& m) {
  s.list_scroll_y = m.y;
  // Truncated; negative and not-a-number offsets count as the top.
  size_t row = m.y > 0 ? static_cast<size_t>(std::min(m.y / ROW_HEIGHT, 1e15f)) : 0;
  size_t first = row > ROWS_ABOVE ? row - ROWS_ABOVE : 0;
  if (first != s.first_visible_row) {
    s.first_visible_row = first;
    s.list_version += 1;
  }
  return Task::none();
}

Task handle(AppState& s, Message::WindowResized& m) {
  float old_width = s.window_size.first;
  s.window_size = {m.width, m.height};
  if (std::abs(list_name_width(s, m.width) - list_name_width(s, old_width)) > 1) {
    s.list_version += 1;
  }
  return Task::none();
}

Task handle(AppState& s, Message::StartDividerDrag& m) {
  s.dragging_divider = m.divider;
  switch (m.divider) {
    // A pane that gave way in a narrow window is dragged from where it is drawn, so that its
    // edge follows the cursor from the first move.
    case Divider::Sidebar:
      s.drag_start_width = shown_panes(s, s.window_size.first).sidebar;
      break;
    case Divider::Details:
      s.drag_start_width = shown_panes(s, s.window_size.first).details;
      break;
    case Divider::HistorySplit:
      s.drag_start_width = shown_history_split(s.window_size.first, s.history_split);
      break;
    case Divider::AdvisorPane:
      s.drag_start_width = cleanup_pane_widths(s.window_size.first, s.advisor_pane_width).pane;
      break;
    case Divider::None:
      break;
  }
  s.drag_origin.reset();
  return Task::none();
}

Task handle(AppState& s, Message::DividerDragged& m) {
  if (s.dragging_divider == Divider::None) return Task::none();
  // The travel counts from the first move, not from the press; that move changes no width, so
  // a pane that gave way in a narrow window keeps its stored width until it is really moved.
  if (!s.drag_origin) {
    s.drag_origin = m.x;
    return Task::none();
  }
  float travel = m.x - *s.drag_origin;
  float start = s.drag_start_width;
  switch (s.dragging_divider) {
    case Divider::Sidebar:
      s.sidebar_width = clamp_width(start + travel, SIDEBAR_MIN_WIDTH, SIDEBAR_MAX_WIDTH);
      break;
    case Divider::Details:
      s.details_width = clamp_width(start - travel, DETAILS_MIN_WIDTH, DETAILS_MAX_WIDTH);
      break;
    case Divider::HistorySplit:
      s.history_split = clamp_width(start + travel, 200, history_split_upper(s));
      break;
    case Divider::AdvisorPane:
      s.advisor_pane_width = clamp_width(start - travel, 150, 800);
      break;
    case Divider::None:
      break;
  }
  return Task::none();
}

Task handle(AppState& s, Message::EndDividerDrag&) {
  s.dragging_divider = Divider::None;
  s.drag_origin.reset();
  return Task::none();
}
