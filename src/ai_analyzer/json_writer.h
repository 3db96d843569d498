// Compact JSON bodies of the analysis requests, byte for byte as the service reads them.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "ai_analyzer/analysis_types.h"

// Appends `text` as a quoted JSON string: \" \\ \b \t \n \f \r, other characters below
// U+0020 as \u00xx, everything else as its raw UTF-8 bytes. False (and nothing appended)
// when `text` is not valid UTF-8.
bool append_json_string(std::string& out, std::string_view text);

// A finite double as the shortest text that reads back to the same value, always with a
// fraction or an exponent ("12.5", "-3.0", "1e20", "1.5e-7").
std::string format_json_double(double value);

// The bodies, with no white space and the members in the service's order. The error is the
// writer's description of the fault (a text that is not valid UTF-8).
std::expected<std::string, std::string> write_analyze_body(const AnalyzeRequest& request);
std::expected<std::string, std::string> write_analyze_diff_body(const AnalyzeDiffRequest& request);
