// The self-contained HTML page of a snapshot comparison: no script, nothing loaded from outside.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "export/report_request.h"

// Standard Base64 with "=" padding and no line breaks.
std::string base64_encode(std::string_view bytes);

// The whole page for `request`, generated at `now` (Unix seconds). Never fails. Any thread.
std::string build_history_report(const ReportRequest& request, int64_t now);
// The same, generated at the current system time (0 before 1970).
std::string build_history_report(const ReportRequest& request);
