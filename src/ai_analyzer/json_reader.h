// A strict reader for the service's small JSON records: faults are reported with their
// line and column, repeated members are refused, and nesting is bounded.
#pragma once

// It stays apart from utils/strict_json.h: the analysis shows its faults as "<fault> at line L
// column C", in its own words, which the library's parser neither counts nor says; and the
// records read here are a few strings, read in place without building a value tree.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// Thrown by JsonReader and caught by the record parsers in this folder; it never leaves them.
struct JsonError {
  std::string message;  // "<fault> at line L column C"
};

class JsonReader {
 public:
  explicit JsonReader(std::string_view text) : m_text(text) {}

  // Skips white space and returns the next byte, or '\0' at the end of the text.
  char peek();
  // Consumes `c` (after white space) when it comes next.
  bool try_consume(char c);
  // Consumes `c` or fails with "expected <what>".
  void expect(char c, std::string_view what);
  // Reads a string value; fails with "invalid type: expected a string" on another value.
  std::string read_string();
  // Skips one value of any type, checking its syntax.
  void skip_value();
  // Fails unless only white space is left.
  void expect_end();

  [[noreturn]] void fail(std::string_view fault) const { fail_at(m_pos, fault); }
  [[noreturn]] void fail_at(std::size_t pos, std::string_view fault) const;

 private:
  void skip_ws();
  void skip_string();
  void skip_number();
  void skip_literal(std::string_view word);
  uint32_t read_hex4();
  void read_escape(std::string& out);

  std::string_view m_text;
  std::size_t m_pos = 0;
  int m_depth = 0;
};

// Fails unless an object starts here: another JSON value is of the wrong type, anything
// else is a syntax fault.
void expect_object_start(JsonReader& reader);

// One member of an object whose listed members are strings (or null, when allowed).
struct StringMember {
  explicit StringMember(std::string_view member_name, bool allow_null = false)
      : name(member_name), nullable(allow_null) {}

  std::string_view name;
  bool nullable = false;
  std::optional<std::string> value;  // nothing: absent or null
  bool seen = false;
};

// Reads an object at the reader's position. Listed members must be strings (or null when
// allowed) and may occur once; members of other names are skipped whatever their values.
void read_string_members(JsonReader& reader, std::span<StringMember> members);
