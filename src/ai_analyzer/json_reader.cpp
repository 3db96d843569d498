// A strict reader for the service's small JSON records.
#include "ai_analyzer/json_reader.h"

#include <fmt/format.h>

#include "utils/utf8.h"

namespace {

// Deeper nesting inside a skipped member is refused rather than followed without end.
constexpr int MAX_DEPTH = 128;

// An ASCII-only test, independent of locale.
bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

void JsonReader::fail_at(std::size_t pos, std::string_view fault) const {
  // Lines count line feeds; columns count characters, so UTF-8 continuation bytes are skipped.
  std::size_t line = 1;
  std::size_t column = 1;
  for (std::size_t i = 0; i < pos && i < m_text.size(); ++i) {
    auto c = static_cast<unsigned char>(m_text[i]);
    if (c == '\n') {
      ++line;
      column = 1;
    } else if ((c & 0xC0) != 0x80) {
      ++column;
    }
  }
  // Always throws, so callers treat every fail as not returning. read_hex4, for instance, never
  // uses an unset digit.
  throw JsonError{fmt::format("{} at line {} column {}", fault, line, column)};
}

void JsonReader::skip_ws() {
  while (m_pos < m_text.size()) {
    char c = m_text[m_pos];
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') break;
    ++m_pos;
  }
}

char JsonReader::peek() {
  skip_ws();
  // A NUL byte in the text also yields '\0', so callers compare m_pos with the size to tell it
  // from the end.
  return m_pos < m_text.size() ? m_text[m_pos] : '\0';
}

bool JsonReader::try_consume(char c) {
  // The m_pos check keeps a request for '\0' from matching the end of the text.
  if (peek() != c || m_pos >= m_text.size()) return false;
  ++m_pos;
  return true;
}

void JsonReader::expect(char c, std::string_view what) {
  if (try_consume(c)) return;
  fail(m_pos >= m_text.size() ? fmt::format("unexpected end while expecting {}", what)
                              : fmt::format("expected {}", what));
}

void JsonReader::expect_end() {
  // A NUL byte inside the text also counts as trailing.
  if (peek() != '\0' || m_pos < m_text.size()) fail("trailing characters");
}

uint32_t JsonReader::read_hex4() {
  // All four characters must be present before any is read. For example, "00e9" gives 0xE9.
  if (m_text.size() - m_pos < 4) fail("unexpected end in an escape");
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) {
    char c = m_text[m_pos];
    uint32_t d = 0;
    if (is_digit(c)) {
      d = static_cast<uint32_t>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      d = static_cast<uint32_t>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      d = static_cast<uint32_t>(c - 'A' + 10);
    } else {
      fail("invalid escape");
    }
    v = (v << 4) | d;
    ++m_pos;
  }
  return v;
}

void JsonReader::read_escape(std::string& out) {
  // m_pos is just after the backslash; faults point at the backslash.
  std::size_t start = m_pos - 1;
  if (m_pos >= m_text.size()) fail_at(start, "unexpected end in an escape");
  char c = m_text[m_pos++];
  // The two tables run in parallel: the escape letter's index picks the byte it stands for.
  constexpr std::string_view SHORT_ESCAPES = "\"\\/bfnrt";
  constexpr std::string_view SHORT_VALUES = "\"\\/\b\f\n\r\t";
  if (std::size_t i = SHORT_ESCAPES.find(c); i != std::string_view::npos) {
    out.push_back(SHORT_VALUES[i]);
    return;
  }
  if (c != 'u') fail_at(start, "invalid escape");
  uint32_t cp = read_hex4();
  // A trailing surrogate may only follow a leading one, which is consumed below.
  if (cp >= 0xDC00 && cp <= 0xDFFF) fail_at(start, "lone trailing surrogate in an escape");
  if (cp >= 0xD800 && cp <= 0xDBFF) {
    if (m_text.substr(m_pos, 2) != "\\u") fail_at(start, "lone leading surrogate in an escape");
    m_pos += 2;
    uint32_t low = read_hex4();
    if (low < 0xDC00 || low > 0xDFFF) fail_at(start, "lone leading surrogate in an escape");
    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
  }
  append_utf8(out, static_cast<char32_t>(cp));
}

std::string JsonReader::read_string() {
  char next = peek();
  if (next != '"') {
    // The end of the text and a value of another kind are reported apart.
    if (next == '\0' && m_pos >= m_text.size()) fail("unexpected end while expecting a string");
    fail("invalid type: expected a string");
  }
  ++m_pos;
  std::string out;
  while (true) {
    if (m_pos >= m_text.size()) fail("unexpected end in a string");
    auto c = static_cast<unsigned char>(m_text[m_pos]);
    if (c == '"') {
      ++m_pos;
      return out;
    }
    // Raw bytes below 0x20 must be escaped. Bytes from 0x80 up are copied unchanged, with no UTF-8
    // check here.
    if (c < 0x20) fail("control character in a string");
    ++m_pos;
    if (c == '\\') {
      read_escape(out);
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
}

void JsonReader::skip_string() {
  // Escapes are checked by reading them; the skipped text itself is thrown away.
  read_string();
}

void JsonReader::skip_number() {
  std::size_t start = m_pos;
  auto digits = [&] {
    std::size_t from = m_pos;
    while (m_pos < m_text.size() && is_digit(m_text[m_pos])) ++m_pos;
    return m_pos > from;
  };
  // The grammar is an optional minus, then a lone 0 or a run of digits. In "01" only the 0 is
  // taken, and the 1 is left for the caller to refuse.
  if (m_pos < m_text.size() && m_text[m_pos] == '-') ++m_pos;
  if (m_pos < m_text.size() && m_text[m_pos] == '0') {
    ++m_pos;
  } else if (!digits()) {
    fail_at(start, "invalid number");
  }
  if (m_pos < m_text.size() && m_text[m_pos] == '.') {
    ++m_pos;
    if (!digits()) fail("invalid number");
  }
  if (m_pos < m_text.size() && (m_text[m_pos] == 'e' || m_text[m_pos] == 'E')) {
    ++m_pos;
    if (m_pos < m_text.size() && (m_text[m_pos] == '+' || m_text[m_pos] == '-')) ++m_pos;
    if (!digits()) fail("invalid number");
  }
}

void JsonReader::skip_literal(std::string_view word) {
  // Only the word itself is compared. In "nullx" the x is left for the caller to refuse.
  if (m_text.substr(m_pos, word.size()) != word) fail("expected value");
  m_pos += word.size();
}

void JsonReader::skip_value() {
  char c = peek();
  if (c == '{' || c == '[') {
    // Depth counts only containers being skipped. Each level adds one and removes it on leaving,
    // and 129 open levels fail.
    if (++m_depth > MAX_DEPTH) fail("nesting too deep");
    ++m_pos;
    char close = c == '{' ? '}' : ']';
    // An empty container closes at once. Otherwise members or elements repeat while commas follow,
    // and objects need a key and a colon before each value.
    if (!try_consume(close)) {
      do {
        if (c == '{') {
          read_string();
          expect(':', "':'");
        }
        skip_value();
      } while (try_consume(','));
      expect(close, c == '{' ? "',' or '}'" : "',' or ']'");
    }
    --m_depth;
    return;
  }
  if (c == '"') return skip_string();
  if (c == '-' || is_digit(c)) return skip_number();
  if (c == 't') return skip_literal("true");
  if (c == 'f') return skip_literal("false");
  if (c == 'n') return skip_literal("null");
  if (m_pos >= m_text.size()) fail("unexpected end while expecting a value");
  fail("expected value");
}

// Fills the listed members from one object. Unknown keys are skipped, however often they occur,
// and a listed key seen twice fails. A member left absent keeps its seen flag and value as given.
void read_string_members(JsonReader& reader, std::span<StringMember> members) {
  reader.expect('{', "an object");
  if (reader.try_consume('}')) return;
  do {
    std::string key = reader.read_string();
    reader.expect(':', "':'");
    StringMember* member = nullptr;
    for (StringMember& m : members) {
      if (m.name == key) member = &m;
    }
    if (member == nullptr) {
      reader.skip_value();
      continue;
    }
    if (member->seen) reader.fail(fmt::format("duplicate member \"{}\"", member->name));
    member->seen = true;
    // A null leaves the value untouched but still marks the member seen, so a later duplicate
    // fails.
    if (member->nullable && reader.peek() == 'n') {
      reader.skip_value();  // checks that it reads "null"
      continue;
    }
    member->value = reader.read_string();
  } while (reader.try_consume(','));
  reader.expect('}', "',' or '}'");
}

// The probe is a copy, so the reader's position is unchanged. A malformed value throws from the
// probe with its own fault. A well-formed one is reported as the wrong type at the reader's
// position.
void expect_object_start(JsonReader& reader) {
  if (reader.peek() == '{') return;
  // A syntax fault is reported as such; only a well-formed value is of the wrong type.
  JsonReader probe = reader;
  probe.skip_value();
  reader.fail("invalid type: expected an object");
}
