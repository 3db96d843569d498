/*
 * Table tests for format_size, which picks a binary unit and rounds, and format_thousands, which
 * groups digits in threes.
 */
#include "utils/format.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string_view>

TEST(FormatSize, ThresholdsNearThresholdsAndTies) {
  struct Case {
    uint64_t in;
    std::string_view out;
  };
  constexpr uint64_t MAX = std::numeric_limits<uint64_t>::max();
  // Each unit starts at its exact power of 1024. B and KB print no decimals, MB prints one and GB
  // and TB print two. One byte below a boundary stays in the smaller unit. MAX, which is 2^64 - 1,
  // is just under 2^24 TB and prints 16777216.00 TB.
  const Case cases[] = {
      {0, "0 B"},
      {1023, "1023 B"},
      {1024, "1 KB"},
      {1536, "2 KB"},  // exact half rounds to the even digit
      {2560, "2 KB"},
      {1048575, "1024 KB"},  // stays in the smaller unit even when it prints 1024
      {1048576, "1.0 MB"},
      {1572864, "1.5 MB"},
      {10485760, "10.0 MB"},
      {(1ULL << 30) - 1, "1024.0 MB"},
      {1ULL << 30, "1.00 GB"},
      {1610612736, "1.50 GB"},
      {(1ULL << 40) - 1, "1024.00 GB"},
      {1ULL << 40, "1.00 TB"},
      {1649267441664, "1.50 TB"},
      {MAX, "16777216.00 TB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(format_size(c.in), c.out);
  }
}

TEST(FormatThousands, GroupsOfThreeWithCommas) {
  struct Case {
    uint64_t in;
    std::string_view out;
  };
  const Case cases[] = {
      {0, "0"},
      {7, "7"},
      {999, "999"},
      {1000, "1,000"},
      {12345, "12,345"},
      {1234567, "1,234,567"},
      {std::numeric_limits<uint64_t>::max(), "18,446,744,073,709,551,615"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(format_thousands(c.in), c.out);
  }
}
