// Opens and show-in-folder requests run on workers; one that fails says so in the status bar.
#include <fmt/format.h>

#include <algorithm>

#include "app/app_state.h"
#include "app/busy_flag.h"
#include "utils/text.h"

namespace {

// The error line in the UI language; the target is isolated so that a name in it cannot
// reorder the reason after it.
std::string open_failed_line(Language lang, const OpenFailure& f) {
  std::string target = isolate_path_names(f.target);
  switch (lang) {
    case Language::SimplifiedChinese: return fmt::format("无法打开 {}: {}", target, f.reason);
    case Language::TraditionalChinese: return fmt::format("無法開啟 {}: {}", target, f.reason);
    case Language::Japanese: return fmt::format("{} を開けませんでした: {}", target, f.reason);
    case Language::Korean: return fmt::format("{}을(를) 열 수 없습니다: {}", target, f.reason);
    case Language::English: break;
  }
  return fmt::format("Could not open {}: {}", target, f.reason);
}

}  // namespace

Sender<OpenFailure> AppState::track_open() {
  auto [tx, rx] = make_channel<OpenFailure>();
  open_rxs.push_back(std::move(rx));
  set_busy();
  return std::move(tx);
}

// The user asked for the open: a notice of background work arriving meanwhile must not hide why
// nothing opened.
void AppState::show_open_failure(const OpenFailure& failure) { set_pinned_error(open_failed_line(language, failure)); }

void AppState::poll_opens() {
  std::erase_if(open_rxs, [this](Receiver<OpenFailure>& rx) {
    auto r = rx.try_recv();
    if (r.empty()) return false;
    if (r.has_value()) show_open_failure(*r.value);
    return true;
  });
}
