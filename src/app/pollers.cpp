// The Tick cycle's pollers of file operations, the service configuration and the background
// work; each takes what its channels hold without waiting.
#include "ai_analyzer/version.h"
#include "app/app_state.h"
#include "utils/paths.h"

void AppState::poll_file_op() {
  if (!file_op_rx) return;
  auto r = file_op_rx->try_recv();
  if (r.empty()) return;
  progress_text.reset();
  file_op_rx.reset();
  if (r.disconnected()) return;
  FileOpResult& result = *r.value;
  if (result.success) {
    set_info(std::move(result.text));
    clipboard.clear();
  } else {
    // The clipboard keeps its items so that a failed copy can be pasted again. The rescan below
    // may end with a notice of its own; the failure stays in front of it.
    set_pinned_error(std::move(result.text));
  }
  // Also after an error: items handled before the failure must not stay listed.
  refresh_after_file_op();
}

void AppState::poll_server_config() {
  if (!server_config_rx) return;
  auto r = server_config_rx->try_recv();
  if (r.empty()) return;
  server_config_rx.reset();
  // A failed request is never shown: the program simply offers no update.
  if (r.disconnected() || !r.value->has_value()) return;
  const ServerConfig& config = **r.value;
  if (config.latest_version && is_newer_version(*config.latest_version)) {
    update_url = config.download_url;
  }
}
