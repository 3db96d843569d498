// Dispatch of every message to its handler.
#include "app/update.h"

#include "app/handlers.h"

Task update(AppState& state, Message message) {
  Task task = std::visit([&](auto& m) { return handle(state, m); }, message.value);
  // Any message may change what a statistics view lists (its inputs, the tree, the folder).
  state.sync_stats_details();
  return task;
}
