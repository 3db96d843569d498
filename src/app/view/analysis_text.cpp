// Splitting an analysis answer into label and body lines.
#include "app/view/analysis_text.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "utils/unicode_properties.h"
#include "utils/utf8.h"

namespace {

// Decodes the code point at `i`, advancing `i`; an invalid byte gives U+FFFD and advances one.
char32_t next_code_point(std::string_view s, size_t& i) {
  auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char b = byte(i);
  // The length comes from the lead byte: 0xxxxxxx is 1, 110xxxxx is 2, 1110xxxx is 3 and 11110xxx
  // is 4; a continuation byte or 0xF8–0xFF gives 0 and counts as invalid.
  int len = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
  if (len == 0 || i + static_cast<size_t>(len) > s.size()) {
    ++i;
    return 0xFFFD;
  }
  // 0x7F >> len keeps the payload bits of the lead byte (mask 0x1F, 0x0F or 0x07). For C3 A9 that
  // gives 0x03, then (0x03 << 6) | 0x29 = 0xE9.
  char32_t cp = len == 1 ? b : (b & (0x7F >> len));
  for (int k = 1; k < len; ++k) {
    unsigned char c = byte(i + static_cast<size_t>(k));
    // A bad continuation byte consumes only the lead byte, so the next byte is decoded afresh as a
    // lead byte.
    if ((c & 0xC0) != 0x80) {
      ++i;
      return 0xFFFD;
    }
    cp = (cp << 6) | (c & 0x3F);
  }
  i += static_cast<size_t>(len);
  return cp;
}

bool is_ascii_digit(char32_t c) { return c >= U'0' && c <= U'9'; }

char32_t first_char(std::string_view s) {
  size_t i = 0;
  return s.empty() ? 0 : next_code_point(s, i);
}

// The label and value of a label line, or nothing.
struct LabelSplit {
  std::string_view label;
  std::string_view value;
};

std::optional<LabelSplit> full_width_label(std::string_view line) {
  size_t at = line.find("\xEF\xBC\x9A");  // U+FF1A
  if (at == std::string_view::npos) return std::nullopt;
  std::string_view label = line.substr(0, at);
  size_t n = utf8_char_count(label);
  // Counts code points, not bytes, so a two-character CJK label such as 用途 (6 bytes) passes; a
  // leading digit rules out numbered lines such as "1：…".
  if (n < 2 || n > 8 || is_ascii_digit(first_char(label))) return std::nullopt;
  return LabelSplit{label, trim_unicode_space(line.substr(at + 3))};
}

std::optional<LabelSplit> ascii_label(std::string_view line) {
  size_t at = line.find(':');
  if (at == std::string_view::npos) return std::nullopt;
  std::string_view label = line.substr(0, at);
  size_t n = utf8_char_count(label);
  if (n < 2 || n > 15 || is_ascii_digit(first_char(label))) return std::nullopt;
  // Every character must be a space, an ASCII letter or an alphabetic code point above U+00A9, so
  // "File name: x" splits while "Step 2: x" or "a_b: x" stays a body line.
  for (size_t i = 0; i < label.size();) {
    char32_t c = next_code_point(label, i);
    bool ok = c == U' ' || (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') ||
              (c > 0xA9 && unicode::is_alphabetic(c));
    if (!ok) return std::nullopt;
  }
  return LabelSplit{label, trim_unicode_space(line.substr(at + 1))};
}

bool is_numbered(std::string_view line) {
  size_t i = 0;
  // Only a single leading digit counts: "10." is not numbered because its second character is '0',
  // and a one-character line is rejected before a second character is read.
  if (line.empty() || !is_ascii_digit(next_code_point(line, i)) || i >= line.size()) return false;
  char32_t second = next_code_point(line, i);
  return second == U')' || second == U'.' || second == 0xFF09 || second == 0x3001;
}

AnalysisLine body_line(std::string_view text, int space_before) {
  return AnalysisLine{AnalysisLine::Kind::Body, std::string(text), space_before, is_numbered(text)};
}

}  // namespace

size_t utf8_char_count(std::string_view text) {
  size_t n = 0;
  for (size_t i = 0; i < text.size(); ++n) next_code_point(text, i);
  return n;
}

std::string_view utf8_prefix(std::string_view text, size_t count) {
  size_t i = 0;
  for (size_t n = 0; n < count && i < text.size(); ++n) next_code_point(text, i);
  return text.substr(0, i);
}

std::vector<AnalysisLine> analysis_lines(std::string_view text) {
  std::vector<AnalysisLine> out;
  bool seen_label = false;
  size_t start = 0;
  // The test uses <= so that the segment after the last newline is read, even when it is empty;
  // start then moves past text.size() and ends the loop.
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view raw = text.substr(start, end - start);
    start = end + 1;
    if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
    // `cleaned` owns the text; line and split point into it, and body_line and the label push copy
    // into std::string before the next iteration replaces it.
    std::string cleaned(trim_unicode_space(raw));
    std::erase_if(cleaned, [](char c) { return c == '*' || c == '`'; });
    std::string_view line = trim_unicode_space(cleaned);
    if (line.empty()) continue;
    std::optional<LabelSplit> split = full_width_label(line);
    if (!split) split = ascii_label(line);
    if (!split) {
      out.push_back(body_line(line, 0));
      continue;
    }
    // Labels after the first get 10 above them; the flag is set only here, so body lines that come
    // before the first label do not count.
    out.push_back(AnalysisLine{AnalysisLine::Kind::Label, std::string(split->label), seen_label ? 10 : 0, false});
    seen_label = true;
    if (!split->value.empty()) out.push_back(body_line(split->value, 2));
  }
  return out;
}
