// The report export: Export opens the save dialog, the chosen file starts the worker, and the
// Tick turns its one answer into the export line of the status bar.
#include <fmt/format.h>

#include <algorithm>

#include "app/busy_flag.h"
#include "app/handlers.h"
#include "app/view/history_layout.h"
#include "export/export_worker.h"
#include "utils/paths.h"
#include "utils/text.h"
#include "utils/thread.h"

namespace {

ReportRequest report_request_from(const AppState& s) {
  ReportRequest r;
  r.root_path = comparison_root_label(s);
  r.language = s.language;
  r.newer = *s.snapshot_a;
  r.older = *s.snapshot_b;
  r.comparison = *s.comparison;
  size_t pairs = std::min(s.trend_labels.size(), s.trend_sizes.size());
  r.trend.reserve(pairs);
  for (size_t i = 0; i < pairs; ++i) {
    // The trend holds one label and size per entry of the History list, in its order; an
    // entry whose trend has not come yet has no label and is left out.
    if (s.trend_labels[i].empty()) continue;
    uint64_t timestamp = i < s.snapshots.size() ? s.snapshots[i].timestamp : 0;
    r.trend.push_back(TrendEntry{s.trend_labels[i], s.trend_sizes[i], timestamp});
  }
  r.answers = s.shown_comparison_answers();
  return r;
}

// Traditional Chinese shows the Simplified Chinese lines.
std::string saved_line(Language lang, const std::string& path) {
  switch (lang) {
    case Language::SimplifiedChinese:
    case Language::TraditionalChinese: return fmt::format("已导出: {}", path);
    case Language::Japanese: return fmt::format("エクスポート完了: {}", path);
    case Language::Korean: return fmt::format("내보내기 완료: {}", path);
    case Language::English: break;
  }
  return fmt::format("Exported: {}", path);
}

// The error names the file: "{path}: {system reason}", the path isolated so that a name in it
// cannot reorder the reason.
std::string failed_line(Language lang, const std::string& error) {
  switch (lang) {
    case Language::SimplifiedChinese:
    case Language::TraditionalChinese: return fmt::format("导出失败: {}", error);
    case Language::Japanese: return fmt::format("エクスポート失敗: {}", error);
    case Language::Korean: return fmt::format("내보내기 실패: {}", error);
    case Language::English: break;
  }
  return fmt::format("Export failed: {}", error);
}

}  // namespace

Task handle(AppState& s, Message::ExportReport&) {
  if (!s.snapshot_a || !s.snapshot_b || !s.comparison || s.export_rx) return Task::none();
  // The export counts as running from here: a second press while the dialog is open is ignored.
  auto [tx, rx] = make_channel<ExportResult>();
  s.export_rx = std::move(rx);
  s.export_pending = PendingExport{report_request_from(s), std::move(tx)};
  set_busy();
  return Task::SaveReportFile{std::string(report_file_name(s.language)), s.report_folder.value_or(s.home_path)};
}

Task handle(AppState& s, Message::ReportFileChosen& m) {
  if (!s.export_pending) return Task::none();
  PendingExport pending = std::move(*s.export_pending);
  s.export_pending.reset();
  set_busy();
  if (!m.path) {
    pending.tx.send(ExportResult{ExportResult::Cancelled{}});
    return Task::none();
  }
  Sender<ExportResult> failure_tx = pending.tx;
  bool started = spawn_detached(
      [request = std::move(pending.request), target = path_from_utf8(*m.path),
       render = s.services.render_report_logo, tx = std::move(pending.tx)]() mutable {
        export_worker(std::move(request), std::move(target), std::move(render), std::move(tx));
      });
  if (!started) {
    failure_tx.send(ExportResult{ExportResult::Failed{path_from_utf8(*m.path), "could not start the export"}});
  }
  return Task::none();
}

void AppState::poll_export() {
  if (!export_rx) return;
  auto r = export_rx->try_recv();
  if (r.empty()) return;
  export_rx.reset();
  if (!r.has_value()) return;
  std::visit(
      [this](auto& result) {
        using T = std::decay_t<decltype(result)>;
        if constexpr (std::is_same_v<T, ExportResult::Saved>) {
          std::string shown = isolate_path_names(display_path(result.path));
          export_status = ExportStatus{saved_line(language, shown), false, clock.now()};
          report_folder = display_path(result.path.parent_path());
        } else if constexpr (std::is_same_v<T, ExportResult::Failed>) {
          std::string error = fmt::format("{}: {}", isolate_path_names(display_path(result.path)), result.text);
          export_status = ExportStatus{failed_line(language, error), true, clock.now()};
        }
      },
      r.value->value);
}
