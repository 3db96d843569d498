// Dispatch of every message to its handler.
#include "app/update.h"

#include "app/handlers.h"

Task update(AppState& state, Message message) {
  return std::visit([&](auto& m) { return handle(state, m); }, message.value);
}
