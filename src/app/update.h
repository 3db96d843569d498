// The one function that changes the application state in answer to a message.
#pragma once

#include "app/app_state.h"
#include "app/message.h"
#include "app/task.h"

// Handles one message on the UI thread and returns the task the runtime runs after rendering.
Task update(AppState& state, Message message);
