/*
 * Tests the mapping between a name's raw bytes and its stored UTF-8 form. Valid UTF-8 stays as it
 * is, while any byte outside valid UTF-8, and any NUL, becomes a NUL followed by two upper-case
 * hex digits. snapshot_name_bytes turns a stored form back into the exact bytes.
 * snapshot_path_component escapes backslashes the same way, so a stored name can serve as a path
 * component.
 */
#include <gtest/gtest.h>

#include <set>

#include "snapshot/snapshot_names.h"
#include "utils/utf8.h"

using namespace std::string_literals;

TEST(SnapshotNames, StoredNamesAreUtf8AndGiveTheExactBytesBack) {
  struct Case {
    std::string_view name;
    std::string bytes;
    std::string stored;
  };
  // A NUL is itself stored as NUL "00", so every NUL in a stored name starts an escape and no two
  // byte strings store alike; seen checks this across the table.
  const Case cases[] = {
      {"ASCII", "report.pdf", "report.pdf"},
      {"UTF-8 kept as it is", "caf\xC3\xA9", "caf\xC3\xA9"},
      {"a backslash is a name's own byte", "back\\slash", "back\\slash"},
      {"replacement character kept", "caf\xEF\xBF\xBD", "caf\xEF\xBF\xBD"},
      {"Latin-1 e acute", "caf\xE9", "caf\0E9"s},
      {"Latin-1 e grave", "caf\xE8", "caf\0E8"s},
      {"lone continuation before UTF-8", "\x80\xC3\xA9", "\0" "80\xC3\xA9"s},
      {"cut multi-byte character", "a\xC3", "a\0C3"s},
      {"overlong slash", "\xC0\xAF", "\0C0\0AF"s},
      {"encoded surrogate", "\xED\xA0\x80", "\0ED\0A0\0" "80"s},
      {"NUL", "a\0b"s, "a\0" "00b"s},
  };
  std::set<std::string> seen;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string stored = snapshot_name(c.bytes);
    EXPECT_EQ(stored, c.stored);
    EXPECT_TRUE(is_valid_utf8(stored));
    // is_plain_snapshot_name is true exactly for names whose stored form needs no escape.
    EXPECT_EQ(is_plain_snapshot_name(c.bytes), stored == c.bytes);
    EXPECT_EQ(snapshot_name_bytes(stored), c.bytes);
    EXPECT_TRUE(seen.insert(stored).second) << "two names stored alike";
  }
}

TEST(SnapshotNames, PathComponentsHoldNoSeparator) {
  struct Case {
    std::string_view name;
    std::string stored;
    std::string component;
  };
  const Case cases[] = {
      {"plain", "docs", "docs"},
      {"backslash", "back\\slash", "back\0" "5Cslash"s},
      {"two backslashes", "\\\\", "\0" "5C\0" "5C"s},
      {"escaped byte stays", "x\0E9\\y"s, "x\0E9\0" "5Cy"s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string component = snapshot_path_component(c.stored);
    EXPECT_EQ(component, c.component);
    EXPECT_EQ(component.find('\\'), std::string::npos);
    // Escaping a backslash does not change the decoded bytes, so a component and its stored name
    // decode to the same name.
    EXPECT_EQ(snapshot_name_bytes(component), snapshot_name_bytes(c.stored));
  }
  // A NUL of a text written by hand that starts no escape is kept.
  EXPECT_EQ(snapshot_name_bytes("a\0zz\0"s), "a\0zz\0"s);
  // Only upper-case hex digits after a NUL form an escape, so a lower-case pair stays literal.
  EXPECT_EQ(snapshot_name_bytes("a\0e9"s), "a\0e9"s) << "escapes use upper-case digits";
}
