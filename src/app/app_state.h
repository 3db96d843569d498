// The application state: everything the running program knows, owned by the UI thread.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <memory>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <type_traits>
#include <utility>
#include <vector>

#include "ai_analyzer/analysis_state.h"
#include "ai_analyzer/analysis_types.h"
#include "ai_analyzer/server_config.h"
#include "app/app_services.h"
#include "app/message.h"
#include "app/view/sort_order.h"
#include "app/task.h"
#include "app/view_types.h"
#include "favorites/favorites.h"
#include "file_ops/file_clipboard.h"
#include "export/export_result.h"
#include "export/report_request.h"
#include "file_ops/file_op_result.h"
#include "file_ops/open_failure.h"
#include "file_ops/file_system_ops.h"
#include "scan/scan_event.h"
#include "schedule/schedule_messages.h"
#include "settings/config.h"
#include "settings/language.h"
#include "settings/settings_writer.h"
#include "snapshot/snapshot_compare.h"
#include "snapshot/snapshot_records.h"
#include "snapshot/snapshot_roots.h"
#include "snapshot/snapshot_builder.h"
#include "snapshot/snapshot_store.h"
#include "snapshot/snapshot_trend.h"
#include "stats/advisor_scan.h"
#include "stats/category_stats.h"
#include "stats/category_stats_state.h"
#include "stats/category_stats_worker.h"
#include "stats/detail_list.h"
#include "stats/clean_run.h"
#include "stats/cleanup_item.h"
#include "stats/known_folders.h"
#include "utils/channel.h"
#include "utils/drives.h"

using Instant = std::chrono::steady_clock::time_point;

// One comparison of the History tab: the root it was chosen under and its two snapshot files.
// Analysis answers belong to it.
struct ComparisonId {
  std::string key;
  std::filesystem::path newer;
  std::filesystem::path older;

  bool operator==(const ComparisonId&) const = default;
};

// What a pending comparison analysis asks about: a folder of one comparison.
struct ComparisonAnswerTarget {
  std::optional<ComparisonId> comparison;
  std::string path;
};

// The clock the state reads for status times and scan durations; tests replace it.
struct AppClock {
  Instant (*now)() = &std::chrono::steady_clock::now;
};

// Everything a start of the state needs from outside, so tests can build one without touching
// the user's files, the network or the tray.
struct AppEnvironment {
  bool test_mode = false;
  bool start_threads = true;  // the configuration fetch and the scheduler
  std::optional<std::filesystem::path> data_dir;  // the application-data folder; default app_data_dir()
  std::optional<std::string> home;                // the home folder; default from the platform
  std::optional<std::vector<DriveInfo>> drives;   // default list_drives()
};

template <class T>
using Slot = std::optional<Receiver<T>>;

// A scheduled scan's snapshot waiting for its save: the tree and what the snapshot records of
// the scan, and the stamp its entry gets once the snapshot is saved.
struct PendingSnapshotSave {
  struct Stamp {
    uint64_t entry_id = 0;
    uint64_t scanned_at = 0;  // Unix seconds
  };
  DirNodePtr tree;
  std::string root;
  uint32_t skipped = 0;
  int32_t skipped_code = 0;
  std::chrono::system_clock::time_point finished;
  Stamp stamp;
};

// A report export whose save dialog is open: the request copied when Export was pressed and
// the sender its worker takes once a file is chosen.
struct PendingExport {
  ReportRequest request;
  Sender<ExportResult> tx;
};

// What the Settings dialog shows of the snapshot folder, read on a worker: the newest snapshot
// time of each scheduled entry (by id) that has one, and the folder's size.
struct ScheduleSnapshotInfo {
  std::map<uint64_t, uint64_t> newest;
  uint64_t storage_bytes = 0;
};

// The status bar's export line: the last saved or failed export, kept until the next one.
struct ExportStatus {
  std::string text;
  bool failed = false;  // shown as an error, not as a success
  Instant time;
};

// What a statistics view's detail list shows, and the list a worker computes for the view's
// current inputs meanwhile. A pending list replaces the shown one when it arrives; a newer
// request cancels it, so a stale list is never shown.
struct StatsDetailList {
  std::optional<DetailListKey> key;  // the inputs of `files`
  DetailFiles files;
  uint64_t computations = 0;  // how often `files` changed; renders and tests read it
  std::optional<DetailListKey> pending;
  Slot<DetailListResult> rx;
  std::shared_ptr<std::atomic<bool>> cancel;
  uint64_t generation = 0;
  DetailListCache recent;

  bool computing() const { return pending.has_value(); }
};

inline constexpr size_t DETAIL_INLINE_LIMIT = 50'000;
inline constexpr size_t SORT_INLINE_ROWS = 20'000;

class AppState {
 public:
  // Builds the start-up state: settings, favourites, theme, language, home folder, drives,
  // and the configuration fetch and scheduler threads. Never fails. UI thread only.
  static AppState create(const AppEnvironment& env);
  AppState(AppState&&) = default;
  AppState& operator=(AppState&&) = default;
  AppState(const AppState&) = delete;
  AppState& operator=(const AppState&) = delete;
  // A state that goes away while its settings are being written waits for them (a few seconds
  // at most), as quitting does: the writer would otherwise outlive it, and the process too.
  ~AppState();

  // Files tab navigation.
  std::string current_path;
  std::string home_path;
  std::vector<DriveInfo> drives;
  std::string path_bar_text;
  bool editing_path = false;

  // Scan.
  DirNodePtr scan_tree;
  std::optional<std::string> progress_text;
  Slot<ScanEvent> scan_rx;
  std::optional<ScanHandle> scan_handle;
  std::optional<Instant> scan_started_at;
  std::optional<double> last_scan_secs;
  bool showing_cached = false;
  std::unordered_map<std::string, DirNodePtr> node_cache;

  // File list and selection: rows of the shown list by their folder's entry numbers, other
  // items by the texts of their paths. A range of the whole list costs a bit per row, and a
  // path's text or object is made only for what acts on the disk.
  ItemSelection selection;
  std::optional<ItemPath> selection_anchor;
  // The list the selection was last kept to (the shown folder's node or a detail list, and the
  // subview): when another list is shown, the selection keeps only the rows it holds.
  std::weak_ptr<const void> selection_list;
  FilesSubview selection_list_tab = FilesSubview::Explorer;
  IndexList sorted_dirs = std::make_shared<const std::vector<size_t>>();
  IndexList sorted_files = std::make_shared<const std::vector<size_t>>();
  // The folder whose rows `sorted_dirs` and `sorted_files` number: a new order for the same
  // folder may come late, since its rows are shown meanwhile in the order they had (a large
  // folder newly shown has none until its first order comes).
  std::weak_ptr<const DirNode> sorted_node;
  bool rows_sorted = false;
  // A new order of the shown folder's rows being made on a worker (a large folder opened or
  // sorted again); dropped when another order or another folder is asked for.
  Slot<SortedRows> sort_rx;
  // Folders of fewer rows are sorted on the window's thread, at once: in a few milliseconds,
  // less than a thread takes to start on some systems.
  size_t sort_inline_rows = SORT_INLINE_ROWS;
  SortColumn sort_column = SortColumn::Size;
  bool sort_ascending = false;
  float list_scroll_y = 0;
  size_t first_visible_row = 0;
  std::pair<float, float> window_size{1024, 768};
  uint32_t modifiers = 0;

  // File operations, dialogs and the context menu.
  Slot<FileOpResult> file_op_rx;
  FileClipboard clipboard;
  std::vector<std::string> refresh_paths;  // what the running file operation touches, as texts
  std::optional<ModalDialog> dialog;
  std::optional<std::filesystem::path> rename_target;
  std::string rename_input;
  std::string rename_name;  // the name the rename box started from, as stored
  // The item the context menu was opened on, as its text: a deep one is never split into a
  // path object per folder while the menu stays open.
  std::optional<ItemPath> context_menu;
  // Whether the menu's target was a folder (or a link to one) when the menu opened: asked once
  // as it opens, so that drawing the menu never waits on a slow or hung file system.
  bool context_menu_folder = false;
  std::pair<float, float> context_menu_pos{0, 0};
  // What the file operations call on; tests put a temporary Trash or a failing step here.
  FileSystemOpsPtr file_system = system_file_ops();
  // One receiver per open or show-in-folder still running; opens may run side by side.
  std::vector<Receiver<OpenFailure>> open_rxs;

  // Favourites.
  std::vector<Favorite> favorites;
  std::optional<size_t> renaming_favorite;
  std::string favorite_name_input;

  // Details pane and folder analysis.
  std::optional<std::string> details_path;
  std::optional<KnownFolderInfo> known_folder;
  AnalysisCache analysis_cache;
  AnalysisState folder_analysis;
  Slot<AnalysisResult> folder_analysis_rx;
  std::optional<std::string> analysis_path;
  // The target of the pending folder request, kept with its receiver: the answer is filed
  // under it whatever the user selected meanwhile.
  std::optional<std::string> folder_analysis_target;

  // Statistics of the Files tab.
  CategoryStatsState stats_state;
  // Shared, so that the workers computing detail lists read them while the cache moves on.
  std::unordered_map<std::string, std::shared_ptr<const CategoryStats>> stats_cache;
  Slot<CategoryStatsResult> stats_rx;
  std::optional<std::string> stats_request_path;  // the path the pending worker computes
  DirNodePtr stats_request_node;                   // and the node it counts
  std::string stats_search;
  std::optional<std::string> stats_extension_chip;
  std::optional<std::string> stats_extension;
  FilesSubview stats_tab = FilesSubview::Explorer;
  uint8_t stats_category = 8;  // a FileCategory, or 8 for none chosen
  DetailSort stats_file_sort = DetailSort::Size;
  StatsSort category_sort = StatsSort::Size;
  StatsSort extension_sort = StatsSort::Size;
  uint64_t min_size_mb = 0;
  size_t category_first_row = 0;
  float category_scroll_y = 0;
  size_t extension_first_row = 0;
  float extension_scroll_y = 0;
  // The detail lists of the Categories view (0) and the Extensions view (1).
  std::array<StatsDetailList, 2> stats_details;
  // Lists that test fewer files than this are computed at once; longer ones on a worker.
  size_t detail_inline_limit = DETAIL_INLINE_LIMIT;

  // Status texts.
  std::optional<std::string> info_text;
  std::optional<std::string> error_text;
  std::optional<Instant> status_time;
  std::optional<std::string> notice_text;
  // The error shown is the failure of something the user asked for. Texts of follow-up and
  // background work (a rescan's skipped folders, a saved snapshot) leave it alone, the 5 s
  // expiry passes it by, and the user's next action takes it away: a failure must not be
  // hidden behind the notice of the work that followed it.
  bool error_pinned = false;
  // Errors of background work that came while an error was pinned (a snapshot that could not
  // be saved, a scheduled scan that failed), in order and each once: shown when the pin ends.
  std::vector<std::string> held_errors;

  // History tab.
  // Present from the moment the save dialog opens until the worker's answer is polled.
  Slot<ExportResult> export_rx;
  std::optional<PendingExport> export_pending;  // while the save dialog is open
  std::optional<ExportStatus> export_status;
  // Where the save dialog opens: the folder of the last report saved in this run, else home.
  std::optional<std::string> report_folder;
  std::optional<DailySnapshot> snapshot_a;
  std::optional<DailySnapshot> snapshot_b;
  std::optional<SnapshotComparison> comparison;
  Slot<ComparisonReply> comparison_rx;
  // Why the last Compare failed: the file and the reason, shown until the next Compare or a
  // new list of snapshots.
  std::optional<std::string> comparison_error;
  // The loaded comparison, and the one Compare asked for (kept with `comparison_rx`).
  std::optional<ComparisonId> comparison_id;
  std::optional<ComparisonId> comparison_pending_id;
  // The answers of one comparison, `comparison_answers_of`, by folder path. They are dropped
  // when another comparison loads, and shown only with their own (`comparison_answer`).
  std::map<std::string, ServerResponse> comparison_analysis_cache;
  std::optional<ComparisonId> comparison_answers_of;
  std::optional<std::string> comparison_path;
  std::optional<ComparisonAnswerTarget> comparison_analysis_target;  // kept with comparison_analysis_rx
  Slot<AnalysisResult> comparison_analysis_rx;
  AnalysisState comparison_analysis;
  std::vector<std::string> snapshot_keys;
  // The snapshot folder's record of the folders that made its keys, read with the keys.
  SnapshotRoots snapshot_roots;
  std::vector<SnapshotListEntry> snapshots;
  // One label and size per entry of `snapshots`, index for index: an empty label and a size
  // of 0 stand for an entry whose trend has not come yet (`set_snapshots` keeps them so).
  std::vector<std::string> trend_labels;
  std::vector<uint64_t> trend_sizes;
  Slot<SnapshotTrend> trend_rx;
  std::vector<SnapshotListEntry> trend_pending_for;  // the list the pending trend is computed for
  std::string timeline_key;
  std::filesystem::path snapshot_dir;
  std::vector<std::filesystem::path> snapshot_dir_list;
  // The snapshot folders the settings remember, as their text: the list above leaves out those
  // it cannot reach and may add the default one.
  std::vector<std::string> remembered_snapshot_dirs;
  Slot<std::optional<std::filesystem::path>> folder_pick_rx;
  std::optional<Sender<std::optional<std::filesystem::path>>> folder_pick_tx;  // until picked
  std::optional<std::string> change_folder;
  // The full path Change Details shows for `change_folder`, when it was a plain absolute path
  // of an existing folder as the folder was set (`set_change_folder`): only that path line may
  // be opened, and drawing it never touches the disk.
  std::optional<std::string> openable_change_path;
  std::optional<std::pair<ChangeRowKey, Instant>> last_change_click;
  std::optional<ChangeRowKey> selected_change_row;
  Slot<SnapshotSaveReport> snapshot_save_rx;
  std::optional<size_t> snapshot_pick_a;
  std::optional<size_t> snapshot_pick_b;
  // Whether the user chose the pick in its picker. A pick left at its default moves on to the
  // newest (or the oldest) snapshot when a save adds one.
  bool snapshot_pick_a_chosen = false;
  bool snapshot_pick_b_chosen = false;
  uint8_t picker_open = 0;
  SnapshotPeriod picker_period = SnapshotPeriod::All;
  std::pair<float, float> picker_pos{0, 0};
  float history_split = 0;

  // Settings and scheduled scans.
  ScheduleConfig schedule;
  ScheduleConfig schedule_draft;
  // The new-path box: its text as shown, and the folder Browse filled it with, as stored (empty
  // when nothing was picked), which what the user leaves of the text keeps.
  std::string schedule_path_input;
  std::string schedule_path_stored;
  Sender<ScheduleCommand> scheduler_tx;
  Slot<ScheduledScanReport> scheduler_rx;
  std::set<uint64_t> running_schedules;
  std::map<uint64_t, Instant> schedule_last_run;
  // Commands the full command channel could not take yet: only the newest schedule matters,
  // run-now ids wait in order. Sent again on every Tick.
  std::optional<ScheduleConfig> unsent_schedule;
  std::vector<uint64_t> unsent_run_now;
  std::vector<ScheduleCommand::SaveEnded> unsent_save_ends;
  // Scheduled scans whose snapshots wait for their save, saved one at a time in order; and the
  // entry the save in flight stamps as scanned once its snapshot is saved. A save that fails
  // leaves the entry unstamped, and the scheduler finds it due again.
  std::deque<PendingSnapshotSave> pending_snapshot_saves;
  std::optional<PendingSnapshotSave::Stamp> snapshot_save_stamp;
  // Set while a worker removes the stale temporary files of the snapshot folder: no save
  // starts meanwhile, so that none of its files is taken for a stale one.
  std::shared_ptr<std::atomic<bool>> removing_snapshot_temporaries = std::make_shared<std::atomic<bool>>(false);
  // Entries whose run of failed scans the window has shown: a folder that is missing or empty
  // fails again at every due check, and the log alone records the rest of such a run. A scan
  // of the entry that succeeds ends it.
  std::set<uint64_t> shown_schedule_failures;
  std::shared_ptr<std::atomic<bool>> scheduler_stop = std::make_shared<std::atomic<bool>>(false);
  uint64_t snapshot_threshold_mb = 10;
  uint64_t prune_threshold_mb = 100;
  std::optional<uint64_t> snapshot_storage_bytes;
  // The newest snapshot time of the scheduled entries, by id, for the rows that show no scan
  // of their own: read when Settings opens and when an entry is added or scanned, never while
  // the dialog draws.
  std::map<uint64_t, uint64_t> schedule_newest_snapshots;
  Slot<ScheduleSnapshotInfo> schedule_snapshots_rx;
  // Writes of config.txt and favorites.txt, run in order on a thread of their own (started
  // with the first), so that a slow or locked file never holds the window.
  Sender<SettingsWrite> settings_write_tx;
  Slot<SettingsWriteResult> settings_write_rx;
  size_t settings_writes_pending = 0;
  bool light_theme = false;
  Language language = Language::English;
  bool settings_open = false;
  bool about_open = false;

  // Analysis service.
  Slot<ConfigResult> server_config_rx;
  std::optional<std::string> update_url;
  std::string machine_id;

  // Clean-up advisor.
  std::vector<CleanupItem> advisor_items;
  std::set<size_t> advisor_selection;
  Slot<std::vector<CleanupItem>> advisor_scan_rx;
  Slot<CleanProgress> clean_progress_rx;
  Slot<CleanResult> clean_result_rx;
  std::optional<CleanResult> last_clean_result;
  std::optional<std::pair<uint64_t, uint64_t>> clean_progress;
  bool advisor_scanning = false;
  bool cleaning = false;
  uint64_t large_file_threshold_mb = 500;
  std::string large_file_threshold_text = "500";
  uint8_t advisor_category = 8;  // a CleanupCategory, or 8 for all
  uint64_t advisor_version = 0;
  CleanupSelection clean_run_selection;  // the indices the running clean took
  std::optional<size_t> analyzing_item;
  // The candidate the details pane shows, by path: the index follows it when a clean or a
  // rescan changes the list, and is none while it is not listed.
  std::optional<std::filesystem::path> analyzing_path;
  AnalysisState item_analysis;
  Slot<AnalysisResult> item_analysis_rx;
  std::optional<std::string> item_analysis_target;  // the candidate's path, kept with the receiver
  std::map<std::string, ServerResponse> item_analysis_cache;

  // Window layout, tabs and view versions.
  MainTab main_view = MainTab::Files;
  float sidebar_width = 210;
  float details_width = 480;
  float advisor_pane_width = 420;
  Divider dragging_divider = Divider::None;
  float drag_start_width = 0;
  std::optional<float> drag_origin;
  uint64_t list_version = 0;
  uint64_t header_version = 0;
  uint64_t sidebar_version = 0;
  uint64_t details_version = 0;
  bool test_mode = false;

  std::filesystem::path data_dir;  // the application-data folder: config.txt, snapshots
  AppServices services;
  AppClock clock;

  // The Tick cycle: every poller in its fixed order, stale rows, status expiry, BUSY_FLAG.
  Task on_tick();

  // Status texts: each sets one text, empties the other, stamps the time and sets BUSY_FLAG.
  // While a pinned error is shown the user's own messages have unpinned it before they are
  // handled, so what calls these then is follow-up or background work: its info goes, and its
  // error is held back for when the pin ends.
  void set_error(std::string text);
  void set_info(std::string text);
  // The failure of an operation the user asked for: replaces whatever text is shown, even a
  // pinned error, and stays pinned until the user's next action.
  void set_pinned_error(std::string text);
  // The user acted again: a pinned error has had its chance to be read and goes.
  void unpin_error();
  // Shows the held-back errors, once, as soon as nothing is pinned and the status bar has no
  // text of its own: at once after the action that ended the pin, else when its text expires.
  void show_held_errors();
  // True while any worker may still answer, a status text waits, rows are stale, a
  // scheduled scan runs or the path bar is being edited.
  bool has_pending_work() const;
  // Whether a dialog, the rename box, Settings, About or the snapshot picker is open over the
  // window. The keys that act on the selection do nothing meanwhile: what they would act on is
  // hidden behind it. The context menu is not counted here, since its own entries send the
  // clipboard and delete commands.
  bool modal_open() const;

  // Puts the shown folder's rows in the order of `sort_column` and `sort_ascending` on the next
  // Tick: a small folder's at once, a large one's on a worker while they stay shown as they were.
  void resort_rows();

  // Scan control.
  void scan_current_path();
  void poll_scan();
  // With `skipped`, folders could not be read, counted by reason.
  void apply_scan_result(DirNode tree, std::optional<SkippedFolders> skipped);

  // Navigation. A folder that no held tree contains and that cannot be reached is reported
  // and changes nothing else.
  void navigate_to(const std::filesystem::path& path);
  // Opens the folder `item` as `navigate_to` does when a held tree holds it, found by its text:
  // neither the disk nor a path object of it is needed at any depth. False, and nothing changed,
  // when no held tree holds it.
  bool open_held_folder(const ItemPath& item);
  // The node of folder `p` in a held tree (the cache, the shown tree, a cached root above it).
  DirNodePtr held_node(const std::string& p) const;
  // True when `path` is a folder (links followed); otherwise shows "Path not found:" with it,
  // or that it is a file and no folder, and gives false. With `held`, a path too long for the
  // disk to examine by its name is a folder when a held tree holds it: `*held` is its node.
  bool folder_or_reported(const std::string& path, DirNodePtr* held = nullptr);
  void show_node(DirNodePtr node);
  // Makes the folder `p` (as `normalize_typed_path` gives it) the current one: from `node`, the
  // held tree's node of it, or else by a scan.
  void enter_folder(std::string p, DirNodePtr node);
  void clear_selection();
  // The rows the Files tab lists: the Explorer list of `node`, or the open statistics view's
  // detail list `files` over `stats`; neither while that view lists nothing.
  struct ShownRows {
    DirNodePtr node;
    std::shared_ptr<const CategoryStats> stats;
    DetailFiles files;
  };
  ShownRows shown_rows() const;
  // Shift+click on `p`: adds the rows from the anchor to `p` of the list shown, in its order, or
  // `p` alone when the anchor is not in that list. False without an anchor or a shown list.
  bool select_range_to(const ItemPath& p);
  // After every message: once another list is shown (another folder, subview, category, filter
  // or tree), the selection and its anchor keep only what that list holds, so that nothing is
  // copied or deleted that no list shows as selected.
  void keep_selection_shown();
  void go_up();

  // File operations and the path bar's submit.
  // The folder the user chose that holds `items`: the root of the widest scan held that holds
  // them all, from which the file operations reach each item without following a link. Empty
  // (the items' own folders are taken as they are) when no held tree holds them all.
  std::filesystem::path items_root(const std::vector<std::filesystem::path>& items) const;
  // The roots of the scans held (the tree shown and the cached), the widest first.
  std::vector<std::filesystem::path> held_roots() const;
  // The root of the scan of the tree shown (what `items_root` gives when every item lies below
  // it), or empty without a tree.
  std::filesystem::path scan_root() const;
  // Hands the items to the file-operation worker, which makes their paths.
  void delete_selected(ItemSelection items, bool permanent);
  void paste_clipboard(const std::filesystem::path& dest);
  // Makes the typed path the current folder and opens it from the cache or by a scan; a folder
  // past the system's path limit that a held tree holds is shown from it. A path that cannot be
  // reached, or names a file, is reported and changes nothing else: the current folder stays
  // the one shown, and the path bar goes back to it.
  void open_current_path(std::string typed);
  // The sender an open or show-in-folder worker reports its failure over; the failure then
  // becomes the error status. Sets BUSY_FLAG.
  Sender<OpenFailure> track_open();
  // The error status of an item that could not be opened or shown.
  void show_open_failure(const OpenFailure& failure);
  // Drops every held tree and statistics result that holds one of `touched` or the current
  // folder (at or above it) or lies below one of them: a file operation changed them.
  // `touched` holds path texts (as `utf8_from_path` gives them).
  void forget_trees_touching(const std::vector<std::string>& touched);
  // The task that scrolls the Files tab's active list back to its stored offset.
  Task restore_list_scroll() const;

  // Statistics of the shown folder.
  void request_category_stats();
  void sync_category_stats_state();
  // The statistics of the shown folder from the cache, or null: only those that count the very
  // node shown, never numbers of a tree that another scan replaced.
  std::shared_ptr<const CategoryStats> shown_stats() const;
  bool counts_shown_node(const CategoryStats& stats) const;
  // Abandons the pending statistics worker: its answer is never taken.
  void drop_stats_request();
  // The inputs of a view's detail list (0 Categories, 1 Extensions) for the shown folder's
  // statistics, or none when the view shows no list.
  std::optional<DetailListKey> wanted_detail_list(size_t view) const;
  // Brings the shown view's detail list to its inputs: at once from a kept list or for a short
  // list, else on a worker while the previous list stays shown. Lists of other statistics go.
  // Runs after every message.
  void sync_stats_details();
  // Ready from the cache, or a computation for the current folder left running: true when
  // either settles the state.
  bool stats_state_from_cache_or_running();
  // Forgets the statistics of `folder` and of every folder below it, and abandons a pending
  // computation there: their tree was replaced.
  void invalidate_stats_under(const std::string& folder);

  // Settings files: hands a write to the settings writer; its failure becomes the error status.
  void write_settings(SettingsWrite write);
  // Every key of config.txt as the program holds it now: what a write starts from when the file
  // is gone, so that a setting shown is never written back as its default.
  UnifiedConfig held_settings() const;
  // Hands over the rewrite of config.txt's schedule with `schedule` as it is now.
  void write_schedule();
  void poll_settings_writes();
  // Waits at most `limit` for the writes handed over and shows their failures: at exit, so
  // that no change is cut off, and in tests that read the files.
  void finish_settings_writes(std::chrono::milliseconds limit);
  // Reads on a worker what the Settings dialog shows of the snapshot folder: the newest
  // snapshot of every entry without a scan time, and the folder's size. When Settings opens,
  // when an entry is added and when a snapshot was saved.
  void read_schedule_snapshots();
  void poll_schedule_snapshots();

  // Scheduled scans: publish the edited schedule, send what the command channel could not
  // take, and stop the scheduler and running scans at exit.
  void publish_schedule();
  void run_schedule_now(uint64_t id);
  // Logs a failed scheduled scan and shows it as the user asked for it or as a timed scan.
  void show_scheduled_failure(const ScheduledScanReport::Failed& failed);
  void flush_scheduler_commands();
  // Starts the save of the first snapshot that waits, unless a save or the removal of the
  // snapshot folder's stale temporaries is running.
  void start_next_snapshot_save();
  // The save of a scheduled scan's snapshot ended: the entry is stamped as scanned (the
  // schedule written, the scheduler told) when it was saved, else the scheduler is told that
  // the scan counts as never made.
  void end_snapshot_save(const PendingSnapshotSave::Stamp& stamp, bool saved);
  // Whether anything may be writing into the default snapshot folder now.
  bool snapshot_writes_running() const;
  void stop_background_work();

  // History tab.
  std::filesystem::path default_snapshot_dir() const;
  // Lists the keys of the snapshot folder again, with its record of roots.
  void reload_snapshot_keys();
  // Replaces the snapshot list; the trend's labels and sizes follow their files.
  void set_snapshots(std::vector<SnapshotListEntry> list);
  void select_default_snapshots();
  // Lists the selected key's snapshots again after files came or went. Picks the user chose,
  // and both picks while a comparison is shown or on its way, follow their files; a default
  // pick takes the default of the new list. While the followed files are still listed the
  // loaded comparison and its change folder stay, otherwise the default picks are taken.
  void refresh_snapshot_list();
  // Lists the selected key's snapshots; a key with none gives way to the first listed key that
  // has some, so that History never shows an empty list while other roots have snapshots.
  void list_timeline_snapshots();
  // The root key of the comparison shown: a long root's listed key is shortened in file
  // names, while the loaded snapshot holds the whole one.
  std::string_view comparison_root_key() const;
  // The answer about `path` of the loaded comparison; none for another comparison's.
  const ServerResponse* comparison_answer(const std::string& path) const;
  // Every answer of the loaded comparison, by folder path.
  std::map<std::string, ServerResponse> shown_comparison_answers() const;
  // Compares the picks, the earlier snapshot as the older one whichever picker chose it.
  void compare_snapshots();
  void order_snapshot_picks();
  void reload_trend();
  void apply_snapshot_folder(const std::filesystem::path& folder);
  void select_comparison_path(const std::string& path);
  // Shows `folder` in Change Details and asks once whether its path line may be opened.
  void set_change_folder(std::string folder);

  // Clean-up advisor.
  void start_advisor_scan();
  // An advisor scan that ended without its answer (or never started).
  void end_lost_advisor_scan();
  // Starts the clean run of `selection` (indices into the list); the selection of the list
  // when none is given.
  void start_cleaning();
  void start_cleaning(const CleanupSelection& chosen);
  void select_cleanup_item_for_analysis(size_t index);
  // Points `analyzing_item` at the listed candidate of `analyzing_path`, or at none.
  void follow_analyzing_item();

  // Analysis requests.
  // The analysis state the details pane shows: Loading while a folder request is pending,
  // whichever item it is about, since Analyze is refused until its answer comes.
  AnalysisState shown_folder_analysis() const;
  // The item the pending folder request is about, when the pane shows another one.
  std::optional<std::string> folder_analysis_elsewhere() const;
  void analyze_selection();
  void analyze_comparison_path();
  void analyze_advisor_item();

  // The Tick cycle's pollers, in their fixed order.
  void poll_category_stats();
  void poll_stats_details();
  void poll_file_op();
  void poll_opens();
  void poll_server_config();
  void poll_export();
  void poll_history();
  void poll_scheduled_scans();
  void poll_analysis();
  void poll_advisor();
  void poll_sorted_rows();

 private:
  AppState() = default;
  // Puts `node`'s rows in the current order now, dropping an order still being made.
  void rebuild_sort_order(const DirNodePtr& node);
  // Orders the rows of `node`, newly shown: at once when it has fewer than `sort_inline_rows`,
  // else on a worker, with no rows shown until the order comes back on a Tick.
  void order_new_rows(const DirNodePtr& node);
  // Sorts the shown rows again, here or on a worker (`sort_inline_rows`).
  void sort_shown_rows();
  bool start_sort_worker(const DirNodePtr& node);
  void refresh_after_file_op();
};

// The text a clean-up candidate's analysis answer is filed and looked up under: its path,
// exactly as stored, whatever form the service is told.
std::string candidate_answer_key(const std::filesystem::path& candidate);

// Short names the handlers share.
// Marks the header, the sidebar and the details pane for a redraw.
void bump_views(AppState& s);
// The name the rename box starts from, for F2 and the context menu's Rename alike: the item's
// final name as stored, whatever bytes it holds. The box shows it visibly, and what the user
// leaves of it keeps these bytes (`name_from_visible_input`).
std::string rename_box_name(const std::filesystem::path& item);
// Whether a click on `what` is the second of a double click: the last click was on the same
// thing less than 300 ms before.
template <class Key>
bool is_double_click(const std::type_identity_t<Key>& what, const std::optional<std::pair<Key, Instant>>& last,
                     Instant now) {
  if (!last || !(last->first == what)) return false;
  return std::chrono::duration_cast<std::chrono::milliseconds>(now - last->second).count() < 300;
}
