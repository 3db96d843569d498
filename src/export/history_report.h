// The self-contained HTML page of a snapshot comparison: no script, nothing loaded from outside.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "export/report_request.h"
#include "utils/byte_sink.h"

// Standard Base64 with "=" padding and no line breaks.
std::string base64_encode(std::string_view bytes);

// The whole page for `request`, generated at `now` (Unix seconds). Never fails. Any thread.
std::string build_history_report(const ReportRequest& request, int64_t now);
// The same, generated at the current system time (0 before 1970).
std::string build_history_report(const ReportRequest& request);
// The same page handed to `sink` in pieces of a few hundred kilobytes, for a page written to
// a file: a large comparison's page of a hundred megabytes is then never held whole.
void write_history_report(const ReportRequest& request, int64_t now, const ByteSink& sink);
// The current system time as the pages above take it (0 before 1970).
int64_t report_time_now();
