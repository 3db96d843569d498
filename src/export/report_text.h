// The report's texts in the five languages and the text forms its page is written with.
#pragma once

#include <fmt/compile.h>
#include <fmt/format.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

#include "settings/language.h"

struct ReportTexts {
  std::string_view title;
  std::string_view generated_label;
  std::string_view path_label;
  std::string_view card_a_label;
  std::string_view card_b_label;
  std::string_view delta_card_label;
  std::string_view trend_title;
  std::string_view trend_count_suffix;
  std::string_view no_chart;
  std::string_view bar_title = {};  // the window's own text
  std::string_view shrink_heading;
  std::string_view grow_heading;
  std::string_view tree_title;
  std::string_view tree_count_suffix;
  std::string_view empty_tree;
  std::string_view analysis_summary = {};  // the window's own text
};

const ReportTexts& report_texts(Language lang);

// Appends a formatted text to `out`. Formatting straight into a string grows it by resizing,
// which zeroes each new stretch before it is written; a page of a hundred megabytes then
// writes every byte twice.
template <class... Args>
void append_format(std::string& out, fmt::format_string<Args...> format, Args&&... args) {
  fmt::memory_buffer piece;
  fmt::format_to(fmt::appender(piece), format, std::forward<Args>(args)...);
  out.append(piece.data(), piece.size());
}
// The same for a format compiled with FMT_COMPILE, for the texts written once per row: its
// parts are worked out when the program is built rather than each time.
template <class Format, class... Args, std::enable_if_t<fmt::detail::is_compiled_string<Format>::value, int> = 0>
void append_format(std::string& out, const Format& format, const Args&... args) {
  fmt::memory_buffer piece;
  fmt::format_to(fmt::appender(piece), format, args...);
  out.append(piece.data(), piece.size());
}

// "📄 {n} file change(s)" in the language's form.
std::string file_change_summary(Language lang, size_t count);

// Appends the text with "&", "<", ">" and the double quote replaced by their entities (in that
// order); bytes that are not valid UTF-8 take their visible form first (`bytes_as_text`). Safe
// in element content and in double-quoted attributes.
void append_escaped(std::string& out, std::string_view text);
// A name from the file system, escaped, in a <bdi> element, its hidden characters in their
// visible form (`show_hidden_characters`): it reads as stored, on one line, and an Arabic or
// Hebrew name cannot reorder the text around it.
void append_escaped_name(std::string& out, std::string_view name);
// A path, escaped, with each part between "/" or "\" in its own <bdi> element.
void append_escaped_path(std::string& out, std::string_view path);

// The user's local date and time of Unix seconds, daylight saving included, as
// "YYYY-MM-DD HH:MM"; "-" for a local time before 1970. Any thread.
std::string format_report_time(int64_t unix_secs);

// "+" and the size for a change of 0 or more; the bare size of its magnitude otherwise.
std::string signed_size(int64_t delta);
// "+" when `delta` is 0 or more, then `pct` with one decimal and "%".
std::string signed_percentage(int64_t delta, double pct);
// "+" or "-" by the sign, then the size of the magnitude.
std::string bar_chart_size(int64_t delta);

// The longest start of `text` of at most `max_bytes` bytes that ends on a UTF-8 boundary.
std::string_view utf8_byte_prefix(std::string_view text, size_t max_bytes);

// The magnitude of a change as an unsigned count (INT64_MIN included).
inline uint64_t magnitude(int64_t delta) {
  return delta < 0 ? 0 - static_cast<uint64_t>(delta) : static_cast<uint64_t>(delta);
}
