// The report export's worker.
#include "export/export_worker.h"

#include <array>
#include <cerrno>
#include <span>
#include <system_error>

#ifdef _WIN32
#include <windows.h>

#include "platform/windows/win32_files.h"
#endif

#include "export/history_report.h"
#include "platform/file_system.h"
#include "utils/atomic_file.h"

namespace {

std::string os_error_message(int code) { return platform::FsError{code}.message(); }

bool is_read_only_file([[maybe_unused]] const std::filesystem::path& target) {
#ifdef _WIN32
  // Asked of the system in the form that reaches any length: the C++ library's status would
  // hand it the plain path.
  auto item = platform::win32::item_attributes(target);
  // A read-only folder is not counted as a read-only file. When the system has no answer for the
  // path, the write goes ahead.
  return item && (item->attributes & FILE_ATTRIBUTE_READONLY) && !(item->attributes & FILE_ATTRIBUTE_DIRECTORY);
#else
  std::error_code ec;
  std::filesystem::file_status st = std::filesystem::status(target, ec);
  // A missing target, or one that is not a regular file, is not refused, so a new report can be
  // created.
  if (ec || st.type() != std::filesystem::file_type::regular) return false;
  using std::filesystem::perms;
  // The file is refused only when no write bit is set for anyone. A file that only its group may
  // write still passes.
  return (st.permissions() & (perms::owner_write | perms::group_write | perms::others_write)) == perms::none;
#endif
}

}  // namespace

std::string_view report_file_name(Language lang) {
  constexpr std::array<std::string_view, 5> NAMES = {
      "Zorvilane_Report.html", "Zorvilane对比报告.html", "Zorvilane對比報告.html",
      "Zorvilane_レポート.html", "Zorvilane_보고서.html"};
  // The order of NAMES must follow language_index.
  return NAMES[language_index(lang)];
}

std::expected<void, std::string> write_report_file(const std::filesystem::path& target, std::string_view page) {
  return write_report_file(target, [page](const ByteSink& sink) {
    // The whole page reaches the sink in a single call.
    sink(std::span(reinterpret_cast<const uint8_t*>(page.data()), page.size()));
  });
}

std::expected<void, std::string> write_report_file(const std::filesystem::path& target,
                                                   const std::function<void(const ByteSink&)>& produce) {
  // The rename would replace a read-only file whose folder is writable; the user marked it
  // read-only, so it is kept.
  if (is_read_only_file(target)) return std::unexpected(os_error_message(EACCES));
  return write_file_replacing(target, produce);
}

void export_worker(ReportRequest request, std::filesystem::path target,
                   std::function<std::string()> render_logo, Sender<ExportResult> tx) {
  try {
    if (render_logo) request.logo_png = render_logo();
    // The page is built against one time, taken once, so every part of it shows the same moment.
    const int64_t now = report_time_now();
    auto written = write_report_file(target, [&](const ByteSink& sink) { write_history_report(request, now, sink); });
    if (written) {
      tx.send(ExportResult{ExportResult::Saved{std::move(target)}});
    } else {
      tx.send(ExportResult{ExportResult::Failed{std::move(target), written.error()}});
    }
  } catch (const std::exception& e) {
    // A throw from the logo, the page or the write still ends in one Failed message, so the
    // receiver is never left waiting.
    tx.send(ExportResult{ExportResult::Failed{std::move(target), e.what()}});
  }
}
