// Compact JSON bodies of the analysis requests.
#include "ai_analyzer/json_writer.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "utils/utf8.h"

// Returns false without touching `out` when the text is not valid UTF-8, because validation runs
// over the whole text before the opening quote is appended.
bool append_json_string(std::string& out, std::string_view text) {
  if (!is_valid_utf8(text)) return false;
  out.push_back('"');
  // Works byte by byte: bytes of 0x80 and above, the parts of multi-byte UTF-8 sequences, and 0x7F
  // reach the default case and are copied unchanged.
  for (char ch : text) {
    auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        if (c < 0x20) {
          out += fmt::format("\\u{:04x}", c);
        } else {
          out.push_back(ch);
        }
    }
  }
  out.push_back('"');
  return true;
}

std::string format_json_double(double value) {
  // Both zeros are returned directly, and a negative zero keeps its sign as "-0.0".
  if (value == 0.0) return std::signbit(value) ? "-0.0" : "0.0";
  // The shortest round-trip digits and their exponent, from the scientific form "d.ddde±x".
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));
  std::string out;
  if (sci.front() == '-') {
    out.push_back('-');
    sci.remove_prefix(1);
  }
  std::size_t e_pos = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e_pos)) {
    if (c != '.') digits.push_back(c);
  }
  // atoi accepts the sign in the exponent, so "+01" gives 1 and "-07" gives -7.
  int exp10 = std::atoi(std::string(sci.substr(e_pos + 1)).c_str());
  int length = static_cast<int>(digits.size());
  int point = exp10 + 1;  // digits before the decimal point
  // Whole numbers with up to 16 digits before the point are padded with zeros: 100 is "1e+02",
  // which gives digits "1" and point 3, and so "100.0".
  if (point >= length && point <= 16) {
    out += digits;
    out.append(static_cast<std::size_t>(point - length), '0');
    out += ".0";
  } else if (point > 0 && point <= 16) {
    out += digits.substr(0, static_cast<std::size_t>(point));
    out += '.';
    out += digits.substr(static_cast<std::size_t>(point));
  } else if (point > -5 && point <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-point), '0');
    out += digits;
  } else {
    out += digits.substr(0, 1);
    if (length > 1) {
      out += '.';
      out += digits.substr(1);
    }
    out += fmt::format("e{}", point - 1);
  }
  return out;
}

namespace {

// Builds one body; the first text that cannot be written makes the whole body fail.
class BodyWriter {
 public:
  // The opening brace keeps the size at exactly 1 until the first member is written, and key
  // relies on that to decide whether a comma is needed.
  BodyWriter() { m_out.push_back('{'); }

  void key(std::string_view name) {
    if (m_out.size() > 1) m_out.push_back(',');
    m_out.push_back('"');
    // Names are appended without escaping. Every caller passes a fixed literal.
    m_out += name;
    m_out += "\":";
  }
  void text(std::string_view name, std::string_view value) {
    key(name);
    string_value(name, value);
  }
  void string_value(std::string_view member, std::string_view value) {
    // Only the first failure is kept. Writing carries on, but finish then discards the whole body.
    if (!append_json_string(m_out, value) && m_error.empty()) {
      m_error = fmt::format("invalid UTF-8 in the text of \"{}\"", member);
    }
  }
  template <class Int>
  void integer(std::string_view name, Int value) {
    key(name);
    m_out += fmt::format("{}", value);
  }
  void boolean(std::string_view name, bool value) {
    key(name);
    m_out += value ? "true" : "false";
  }
  void changes(std::string_view name, const std::vector<TopChange>& list) {
    key(name);
    m_out.push_back('[');
    for (std::size_t i = 0; i < list.size(); ++i) {
      if (i > 0) m_out.push_back(',');
      m_out.push_back('[');
      string_value(name, list[i].name);
      // Each change is a two-element array holding the name and then the delta.
      m_out += fmt::format(",{}]", list[i].delta);
    }
    m_out.push_back(']');
  }
  // Gives callers direct access for shapes that have no method here. Those callers must write
  // their own commas and brackets.
  std::string& raw() { return m_out; }

  std::expected<std::string, std::string> finish() {
    // On failure the body is dropped before its closing brace is added, and the error names the
    // member whose text was not valid UTF-8.
    if (!m_error.empty()) return std::unexpected(m_error);
    m_out.push_back('}');
    return std::move(m_out);
  }

 private:
  std::string m_out;
  std::string m_error;
};

}  // namespace

std::expected<std::string, std::string> write_analyze_body(const AnalyzeRequest& request) {
  BodyWriter w;
  w.text("lang", language_code(request.lang));
  w.text("os", "windows");
  w.text("path", request.path);
  w.integer("total_size", request.total_size);
  w.integer("file_count", request.file_count);
  w.integer("dir_count", request.dir_count);
  // Each child is written as a three-element array [name,size,is_dir]. The list itself is always
  // written, as "[]" when it is empty.
  w.key("top_children");
  w.raw().push_back('[');
  for (std::size_t i = 0; i < request.top_children.size(); ++i) {
    const TopChild& child = request.top_children[i];
    if (i > 0) w.raw().push_back(',');
    w.raw().push_back('[');
    w.string_value("top_children", child.name);
    w.raw() += fmt::format(",{},{}]", child.size, child.is_dir ? "true" : "false");
  }
  w.raw().push_back(']');
  w.text("machine_id", request.machine_id);
  w.boolean("is_system_drive", request.is_system_drive);
  return w.finish();
}

std::expected<std::string, std::string> write_analyze_diff_body(const AnalyzeDiffRequest& request) {
  BodyWriter w;
  w.text("lang", language_code(request.lang));
  w.text("full_path", request.full_path);
  w.integer("snap_a_ts", request.snap_a_ts);
  w.integer("snap_b_ts", request.snap_b_ts);
  w.integer("old_size", request.old_size);
  w.integer("new_size", request.new_size);
  w.integer("delta", request.delta);
  w.key("delta_pct");
  // Infinity and NaN have no JSON form and are sent as null. Only finite values reach
  // format_json_double.
  w.raw() += std::isfinite(request.delta_pct) ? format_json_double(request.delta_pct) : "null";
  w.changes("top_children", request.top_children);
  // Unlike top_children, this member is left out entirely when its list is empty.
  if (!request.top_file_changes.empty()) w.changes("top_file_changes", request.top_file_changes);
  w.text("machine_id", request.machine_id);
  return w.finish();
}
