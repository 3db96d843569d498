// Construction of the application state, its status texts and the pending-work test.
#include "app/app_state.h"
#include "snapshot/snapshot_prune.h"

#include <algorithm>

#include "file_ops/file_operations.h"

#include "ai_analyzer/machine_id.h"
#include "app/busy_flag.h"
#include "platform/file_system.h"
#include "platform/notify.h"
#include "platform/platform.h"
#include "settings/autostart.h"
#include "schedule/scheduler.h"
#include "settings/app_data.h"
#include "snapshot/snapshot_store.h"
#include "utils/atomic_file.h"
#include "utils/text.h"
#include "utils/thread.h"
#include "utils/paths.h"

namespace {

// Falls through from the injected home to the platform's home folder and then to a fixed folder,
// so the path bar never starts empty.
std::string home_folder(const AppEnvironment& env) {
  if (env.home) return *env.home;
  auto home = platform::home_dir();
  if (!home.empty()) return utf8_from_path(home);
#ifdef _WIN32
  return "C:\\Users";
#else
  return "/";
#endif
}

// The snapshot folders of the settings that can still be read, with the default folder in
// front unless one of them is it.
std::vector<std::filesystem::path> known_snapshot_dirs(const std::vector<std::string>& dirs,
                                                       const std::filesystem::path& default_dir) {
  std::vector<std::filesystem::path> out;
  for (const auto& text : dirs) {
    // A settings folder whose status cannot be read is left out; the rest keep their order.
    if (platform::stat_path(path_from_utf8(text), true)) out.push_back(path_from_utf8(text));
  }
  bool has_default = false;
  for (const auto& dir : out) has_default = has_default || paths_equal(dir, default_dir);
  // Given [A] the list becomes [default, A]; given [A, default] it stays as it is, with no second
  // copy.
  if (!has_default) out.insert(out.begin(), default_dir);
  return out;
}

}  // namespace

AppState AppState::create(const AppEnvironment& env) {
  AppState s;
  // Stale temporaries are removed before the config and favourites are read, while no writer runs
  // yet.
  std::filesystem::path data_dir = env.data_dir ? *env.data_dir : app_data_dir();
  // Writes cut off by a killed process leave their temporary files; nothing writes yet.
  (void)remove_stale_temporaries(config_path(data_dir));
  (void)remove_stale_temporaries(favorites_path(data_dir));
  (void)remove_stale_snapshot_temporaries(data_dir / "snapshots");
  UnifiedConfig config = load_config(data_dir);
  s.light_theme = config.theme == "light";
  s.language = language_from_code(config.lang);
  s.schedule = config.schedule;
  s.machine_id = load_machine_id();
  FavoritesFile favorites = read_favorites(data_dir);
  s.favorites = std::move(favorites.favorites);
  // An empty sidebar would otherwise pass for a file without favourites.
  if (favorites.unreadable) s.set_pinned_error(favorites_unreadable_text(data_dir, *favorites.unreadable));
  s.home_path = home_folder(env);
  s.current_path = s.home_path;
  s.path_bar_text = s.home_path;
  s.snapshot_threshold_mb = config.snapshot_file_threshold_mb;
  s.drives = env.drives ? *env.drives : list_drives();
  s.snapshot_dir = data_dir / "snapshots";
  s.prune_threshold_mb = config.snap_prune_min_mb;
  s.schedule_draft = s.schedule;
  s.test_mode = env.test_mode;
  s.data_dir = data_dir;
  // The shown list holds only readable folders plus the default, while the remembered list keeps
  // the settings' entries unfiltered.
  s.snapshot_dir_list = known_snapshot_dirs(config.snapshot_dirs, s.snapshot_dir);
  s.remembered_snapshot_dirs = std::move(config.snapshot_dirs);

  // Without start_threads no service is set and no worker starts, so these receivers stay empty.
  if (env.start_threads) {
    // The real services only for a real start: tests inject their own.
    s.services.notifier = platform::system_notifier();
    s.services.set_autostart = [](bool on) { return set_autostart(on); };
    // The opener captures the file_system value held now, so a later replacement of the member
    // does not reach it.
    s.services.open_path = [ops = s.file_system](const std::filesystem::path& path, Sender<OpenFailure> tx) {
      (void)spawn_detached([tx = std::move(tx), ops, item = path]() mutable {
        open_worker(std::move(tx), std::move(ops), std::move(item));
      });
    };
    set_busy();
    auto [config_tx, config_rx] = make_channel<ConfigResult>();
    // When the worker cannot start, server_config_rx stays empty and has_pending_work does not
    // count it.
    if (spawn_detached([tx = std::move(config_tx)]() mutable { config_worker(std::move(tx)); })) {
      s.server_config_rx = std::move(config_rx);
    }
    set_busy();
    auto [command_tx, command_rx] = make_channel<ScheduleCommand>(SCHEDULE_CHANNEL_CAPACITY);
    auto [report_tx, report_rx] = make_channel<ScheduledScanReport>(SCHEDULE_CHANNEL_CAPACITY);
    SchedulerOptions options;
    options.stop = s.scheduler_stop;
    bool started = spawn_detached(
        [config = s.schedule, rx = std::move(command_rx), tx = std::move(report_tx),
         options = std::move(options)]() mutable {
          scheduler_worker(std::move(config), std::move(rx), std::move(tx), std::move(options));
        });
    // If the scheduler cannot start, scheduler_tx and scheduler_rx stay unset and the channel ends
    // go away with the lambda.
    if (started) {
      s.scheduler_tx = std::move(command_tx);
      s.scheduler_rx = std::move(report_rx);
    }
  }
  return s;
}

void AppState::set_error(std::string text) {
  // While an error is pinned, a new text is held once (duplicates dropped) for show_held_errors
  // instead of replacing the pin.
  if (error_pinned) {
    // Background work must not fail in silence behind the pin: a lost snapshot leaves no
    // other trace in the window.
    if (std::find(held_errors.begin(), held_errors.end(), text) == held_errors.end()) {
      held_errors.push_back(std::move(text));
    }
    return;
  }
  // A shown error replaces any info text and restarts status_time.
  error_text = std::move(text);
  info_text.reset();
  status_time = clock.now();
  set_busy();
}

void AppState::set_info(std::string text) {
  if (error_pinned) return;
  info_text = std::move(text);
  error_text.reset();
  status_time = clock.now();
  set_busy();
}

void AppState::set_pinned_error(std::string text) {
  // The pin is lifted first so set_error shows this text instead of holding it, then set again.
  error_pinned = false;
  set_error(std::move(text));
  error_pinned = true;
}

void AppState::unpin_error() {
  if (!error_pinned) return;
  error_pinned = false;
  // Held errors are kept and can surface through show_held_errors once the status is free.
  error_text.reset();
}

void AppState::show_held_errors() {
  // Held errors wait until nothing is pinned or shown; then they are joined, e.g. "a; b", and
  // shown as one error.
  if (error_pinned || held_errors.empty() || error_text || info_text) return;
  std::string text = join(held_errors, "; ");
  held_errors.clear();
  set_error(std::move(text));
}

bool AppState::has_pending_work() const {
  // Any open receiver, queued save or command, pending settings write, shown status text, held
  // error, unsorted rows, running schedule or path edit counts as work.
  return scheduler_rx || scan_rx || file_op_rx || !open_rxs.empty() || folder_analysis_rx || comparison_analysis_rx ||
         comparison_rx || trend_rx || server_config_rx || export_rx || snapshot_save_rx || !pending_snapshot_saves.empty() ||
         !unsent_save_ends.empty() ||
         stats_rx || stats_details[0].rx || stats_details[1].rx || advisor_scan_rx || clean_progress_rx || clean_result_rx ||
         folder_pick_rx || item_analysis_rx || schedule_snapshots_rx || settings_writes_pending > 0 || unsent_schedule || !unsent_run_now.empty() ||
         status_time.has_value() || !held_errors.empty() || !rows_sorted || !running_schedules.empty() || editing_path;
}

bool AppState::modal_open() const {
  // Only picker_open values 1 and 2 count as an open picker.
  return dialog || rename_target || settings_open || about_open || picker_open == 1 || picker_open == 2;
}

void bump_views(AppState& s) {
  s.header_version += 1;
  s.sidebar_version += 1;
  s.details_version += 1;
}

std::string rename_box_name(const std::filesystem::path& item) {
  // A path with no file name, such as a root, gives an empty name.
  if (!item.has_filename()) return {};
  return utf8_from_path(item.filename());
}
