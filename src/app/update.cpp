// Dispatch of every message to its handler.
#include "app/update.h"

#include <type_traits>
#include <variant>

#include "app/handlers.h"

namespace {

template <class T, class... Kinds>
constexpr bool is_any_of = (std::is_same_v<T, Kinds> || ...);

// Messages that carry no intent of the user: the tick and its focus check, a modifier key on
// its own (Shift is half of Shift+Delete), a drag or a scroll in progress, what the window
// reports of its size, and a request to show the window, which must not take away what the
// window is about to show. Every other message is the user's next action, which ends a pinned
// error.
bool is_user_action(const Message& message) {
  return std::visit(
      [](const auto& m) {
        using T = std::decay_t<decltype(m)>;
        return !is_any_of<T, Message::Tick, Message::CheckPathInputFocus, Message::PathInputFocusChanged,
                          Message::ModifiersChanged, Message::DividerDragged, Message::FileListScrolled,
                          Message::CategoryListScrolled, Message::ExtensionListScrolled, Message::WindowResized,
                          Message::ShowWindow>;
      },
      message.value);
}

}  // namespace

Task update(AppState& state, Message message) {
  // Before the handler, so that an action that fails again shows its own error.
  if (is_user_action(message)) state.unpin_error();
  Task task = std::visit([&](auto& m) { return handle(state, m); }, message.value);
  // After the handler, so that the user's own text comes first; the Tick that expires it
  // brings what was held back.
  state.show_held_errors();
  // Any message may change what a statistics view lists (its inputs, the tree, the folder).
  state.sync_stats_details();
  state.keep_selection_shown();
  return task;
}
