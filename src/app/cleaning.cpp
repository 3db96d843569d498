// The advisor's clean run as the update function starts it.
#include "app/app_state.h"

// TODO(issue 10): start the clean worker on the selected candidates.
void AppState::start_cleaning() {}
