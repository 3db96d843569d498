/*
 * Checks which version texts is_newer_version counts as newer than the built-in version, and what
 * parse_version gives for a four-part text.
 */
#include "ai_analyzer/version.h"

#include <gtest/gtest.h>

#include <string_view>

TEST(Version, NewerThanTheBuiltInOne) {
  struct Case {
    std::string_view text;
    bool newer;
  };
  // Leading lowercase v's and plus signs pass; a capital V, a suffix, a leading space and empty
  // text do not.
  const Case cases[] = {
      {"1.0.9", true},   {"v1.0.9", true},  {"vv1.1", true},      {"2", true},
      {"1.0.10", true},  {"+1.+0.+9", true}, {"1.0.8", false},    {"1.0", false},
      {"1.0.8.1", false}, {"1.0.9-beta", false}, {"V2.0.0", false}, {"", false},
      {"1.0.4294967296", false}, {" 2", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(is_newer_version(c.text), c.newer);
  }
  EXPECT_EQ(parse_version("1.0.8.1"), (std::array<uint32_t, 3>{1, 0, 0}));
}
