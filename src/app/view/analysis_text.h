// The answer of the analysis service split into label and body lines, with its light markup dropped.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct AnalysisLine {
  enum class Kind { Label, Body };
  Kind kind = Kind::Body;
  std::string text;
  int space_before = 0;  // 10 above every label but the first, 2 between a label and its value
  bool indented = false;  // a numbered item ("1." "1)" "1）" "1、"): shown 8 to the right
  bool operator==(const AnalysisLine&) const = default;
};

// The lines to show for `text`, in order. Blank lines leave nothing; "*" and "`" are removed;
// a short label before "：" (2–8 characters) or ":" (2–15 letters and spaces) becomes a
// label line followed by its value, when there is one, as a body line.
std::vector<AnalysisLine> analysis_lines(std::string_view text);

// Unicode scalar values of UTF-8 text; each invalid byte counts as one.
size_t utf8_char_count(std::string_view text);
// The first `count` characters of UTF-8 text (whole sequences).
std::string_view utf8_prefix(std::string_view text, size_t count);
