// The report export's worker: builds the page and writes it where the user chose.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "export/export_result.h"
#include "export/report_request.h"
#include "settings/language.h"
#include "utils/byte_sink.h"
#include "utils/channel.h"

// The file name the save dialog proposes in the UI language.
std::string_view report_file_name(Language lang);

// Writes the page to a temporary file in the target's folder and renames it over `target`, so
// a failed write never destroys an existing file. A target that no one may write (no write
// permission bit) is refused like a read-only file. The error reads
// "{system text} (os error N)". Any thread.
std::expected<void, std::string> write_report_file(const std::filesystem::path& target, std::string_view page);
// The same for a page made piece by piece: `produce` hands each piece to the sink it is given.
std::expected<void, std::string> write_report_file(const std::filesystem::path& target,
                                                   const std::function<void(const ByteSink&)>& produce);

// Thread body: puts the logo (`render_logo`, when set) into the request, builds the page,
// writes it to `target` and sends Saved or Failed once. A send to a dropped receiver is lost
// quietly.
void export_worker(ReportRequest request, std::filesystem::path target,
                   std::function<std::string()> render_logo, Sender<ExportResult> tx);
