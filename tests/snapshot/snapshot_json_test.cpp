/*
 * Tests the snapshot JSON reader against the object and array forms it accepts, against a table of
 * refused inputs, and at its nesting limit. Each test passes text through read, which hands the
 * string's bytes to read_snapshot_json. The last test also writes each text to a temporary file
 * and runs compute_snapshot_trend on it. This checks that the loader and the trend agree on which
 * files load, and that a refused file falls back to the size read from its name.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "snapshot/snapshot_json.h"
#include "snapshot/snapshot_store.h"
#include "snapshot/snapshot_trend.h"
#include "support/temp_tree.h"

namespace {

// Views the characters in place as unsigned bytes, with no copy, so the string must outlive the
// call; every caller passes a string that lives through the read.
std::expected<DailySnapshot, std::string> read(std::string_view text) {
  return read_snapshot_json(
      std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

// Folders nested `levels` deep below the root, each the only child of the one above; the
// innermost has an empty "d" when `inner_children` is set.
std::string nested_folders(int levels, bool inner_children) {
  // Zero levels give an empty body, so with_tree then yields an empty "tree" array.
  if (levels == 0) return "";
  std::string inner = nested_folders(levels - 1, inner_children);
  // Only the innermost folder (levels == 1) may carry the empty "d", which adds one nesting level;
  // for example nested_folders(2, false) gives {"n":"a","s":1,"d":[{"n":"a","s":1}]}.
  std::string d = levels > 1 ? ",\"d\":[" + inner + "]" : (inner_children ? ",\"d\":[]" : "");
  return "{\"n\":\"a\",\"s\":1" + d + "}";
}

std::string with_tree(const std::string& folders) {
  // Every field but the tree is fixed and valid, so a refused read can only come from the folders.
  return R"({"drive":"C","timestamp":1,"total_size":0,"entries":[],"tree":[)" + folders + "]}";
}

}  // namespace

TEST(SnapshotJson, ReadsEveryFieldAndDefaults) {
  // Leading white space and a trailing newline are accepted, and the absent skipped, skipped_code
  // and tree fields default to zero and empty.
  auto s = read(R"(  {"drive":"C","timestamp":1700000000,"total_size":5,"entries":[]}
)");
  ASSERT_TRUE(s.has_value()) << s.error();
  EXPECT_EQ(s->drive, "C");
  EXPECT_EQ(s->timestamp, 1'700'000'000u);
  EXPECT_EQ(s->skipped, 0u);
  EXPECT_EQ(s->skipped_code, 0);
  EXPECT_TRUE(s->tree.empty());

  // Keys come in any order, and unknown keys at any depth (x, extra, unknown, other) are ignored.
  // A null m reads as no time, each field keeps the largest value of its width, and an entry
  // without file_count gets 0.
  auto full = read(R"({"tree":[{"n":"Sub","s":30,"m":null,"x":{"deep":[1,2]},
      "d":[{"n":"Inner","s":20,"m":1600000000}],
      "f":[{"n":"a.iso","s":10,"m":5,"extra":true},{"n":"b","s":0}]}],
    "drive":"d_data","timestamp":18446744073709551615,"total_size":30,"skipped":4294967295,
    "skipped_code":-5,"unknown":[{"a":1}],
    "entries":[{"rel_path":"Sub","total_size":30,"file_count":2,"other":null},
               {"rel_path":"Sub\\Inner","total_size":20}]})");
  ASSERT_TRUE(full.has_value()) << full.error();
  DailySnapshot expected;
  expected.drive = "d_data";
  expected.timestamp = UINT64_MAX;
  expected.total_size = 30;
  expected.skipped = 4'294'967'295u;
  expected.skipped_code = -5;
  expected.entries = {{"Sub", 30, 2}, {"Sub\\Inner", 20, 0}};
  // SnapDir is built in the order name, size, time, subfolders, files, matching the keys n, s, m,
  // d, f; a file without m compares equal to nullopt.
  expected.tree = {SnapDir{"Sub", 30, std::nullopt,
                           {SnapDir{"Inner", 20, 1'600'000'000, {}, {}}},
                           {{"a.iso", 10, 5}, {"b", 0, std::nullopt}}}};
  EXPECT_EQ(*full, expected);
}

TEST(SnapshotJson, ArrayFormsInFieldOrder) {
  // The array form gives drive, timestamp, total_size, skipped, skipped_code and entries by
  // position, with the tree as an optional seventh element. Entries, folders and files are arrays
  // in the same order as their object keys, and a trailing optional member such as a file's time
  // may be left off.
  auto s = read(R"(["C", 1700000000, 0, 0, 0, []])");
  ASSERT_TRUE(s.has_value()) << s.error();
  EXPECT_EQ(s->drive, "C");
  auto nested = read(R"(["c", 1, 2, 3, -4, [["Sub", 9, 1]], [["Sub", 9, null, [], [["f", 8]]]]])");
  ASSERT_TRUE(nested.has_value()) << nested.error();
  EXPECT_EQ(nested->skipped_code, -4);
  EXPECT_EQ(nested->entries, (std::vector<DirSizeEntry>{{"Sub", 9, 1}}));
  EXPECT_EQ(nested->tree, (std::vector<SnapDir>{SnapDir{"Sub", 9, std::nullopt, {}, {{"f", 8, std::nullopt}}}}));
}

TEST(SnapshotJson, RefusesWhatTheFormDoesNotAllow) {
  struct Case {
    const char* name;
    std::string text;
    const char* error;  // a part of the error text
  };
  const std::string base = R"("drive":"C","timestamp":1,"total_size":0)";
  // Each case names only a fragment of the error, so the path to the bad value (as in
  // snapshot.entries[0].total_size) and the reason are pinned without fixing the whole message.
  // Numbers must be whole and decimal: skipped fits unsigned 32 bits, skipped_code signed 32 bits,
  // and sizes and times unsigned 64 bits.
  const Case cases[] = {
      {"empty file", "", "empty"},
      {"white space only", " \n\t", "empty"},
      {"byte-order mark", "\xEF\xBB\xBF{" + base + R"(,"entries":[]})", "begin with"},
      {"not an object or array", "\"C\"", "begin with"},
      {"entries missing", "{" + base + "}", "snapshot.entries: missing"},
      {"entries twice", "{" + base + R"(,"entries":[],"entries":[]})", "repeated key \"entries\""},
      {"repeated key in a folder",
       "{" + base + R"(,"entries":[],"tree":[{"n":"a","s":1,"s":2}]})", "repeated key \"s\" in snapshot.tree[0]"},
      {"negative skipped", "{" + base + R"(,"skipped":-5,"entries":[]})", "snapshot.skipped"},
      {"skipped beyond 32 bits", "{" + base + R"(,"skipped":4294967296,"entries":[]})", "snapshot.skipped"},
      {"skipped_code beyond 32 bits", "{" + base + R"(,"skipped_code":2147483648,"entries":[]})",
       "snapshot.skipped_code"},
      {"fractional timestamp", R"({"drive":"C","timestamp":1.5,"total_size":0,"entries":[]})",
       "snapshot.timestamp"},
      {"exponent size", R"({"drive":"C","timestamp":1,"total_size":1e3,"entries":[]})",
       "snapshot.total_size"},
      {"size beyond 64 bits", R"({"drive":"C","timestamp":1,"total_size":18446744073709551616,"entries":[]})",
       "snapshot.total_size"},
      {"drive not a string", R"({"drive":1,"timestamp":1,"total_size":0,"entries":[]})", "snapshot.drive"},
      {"null size", "{" + base + R"(,"entries":[{"rel_path":"a","total_size":null}]})",
       "snapshot.entries[0].total_size"},
      {"folder name missing", "{" + base + R"(,"entries":[],"tree":[{"s":1}]})", "snapshot.tree[0].n: missing"},
      {"file time a string", "{" + base + R"(,"entries":[],"tree":[{"n":"a","s":1,"f":[{"n":"x","s":1,"m":"1"}]}]})",
       "snapshot.tree[0].f[0].m"},
      {"tree null", "{" + base + R"(,"entries":[],"tree":null})", "snapshot.tree"},
      {"array form without entries", R"(["C", 1700000000, 0])", "snapshot[5]: missing"},
      {"array form too long", R"(["C", 1, 0, 0, 0, [], [], 1])", "more than 7"},
      {"trailing characters", "{" + base + R"(,"entries":[]} x)", "parse error"},
      {"two values", "{" + base + R"(,"entries":[]} {})", "parse error"},
      {"invalid UTF-8 in a string", "{" + base + ",\"entries\":[{\"rel_path\":\"\xC3\",\"total_size\":1}]}",
       "parse error"},
      {"truncated", "{" + base + R"(,"entries":[)", "parse error"},
      // The parser would take a NUL byte for the end of the text and never see what follows.
      {"NUL byte after the value", "{" + base + R"(,"entries":[]})" + '\0' + "THIS IS NOT JSON {{{",
       "NUL byte at byte"},
  };
  // An ASSERT failure returns from the whole test, so a case that wrongly loads stops the later
  // cases; SCOPED_TRACE names the failing one.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = read(c.text);
    ASSERT_FALSE(r.has_value());
    EXPECT_NE(r.error().find(c.error), std::string::npos) << r.error();
  }
}

TEST(SnapshotJson, NestingStopsAtLevel127) {
  // A folder k levels below the root sits at level 2k + 1, so 63 levels reach 127.
  auto ok = read(with_tree(nested_folders(63, false)));
  ASSERT_TRUE(ok.has_value()) << ok.error();
  // The innermost folder's empty "d" adds the one level past 127, so the same depth is now
  // refused.
  auto deep = read(with_tree(nested_folders(63, true)));
  ASSERT_FALSE(deep.has_value());
  EXPECT_NE(deep.error().find("nested more than 127"), std::string::npos) << deep.error();
  // Ten thousand unclosed brackets must give an error; the message is not checked because both the
  // depth and the missing close could cause it.
  std::string arrays(10'000, '[');
  EXPECT_FALSE(read(arrays).has_value());
}

TEST(SnapshotJson, TheTrendTakesTheTotalOfEveryFileTheLoaderTakes) {
  // Named with a label that rounds away from the total, as the name is all a refused header
  // leaves.
  TempTree t;
  // A refused file's trend size comes from snapshot_size_from_name on this name, so the expected
  // value differs between the loaded and the refused cases.
  const std::filesystem::path file = t.root() / "_deep_1700000000_0D18.json";
  constexpr uint64_t TOTAL = 188'424'192;
  struct Case {
    std::string_view name;
    std::string folders;
    bool loads;
    std::string after = {};  // what follows the value
  };
  const Case cases[] = {
      {"40 folders deep", nested_folders(40, false), true},
      {"63 folders deep, the loader's last level", nested_folders(63, false), true},
      {"one level past it", nested_folders(63, true), false},
      {"a NUL byte after the value", nested_folders(1, false), false, std::string(1, '\0') + "{{{"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The total_size in the text equals TOTAL, so a loaded file's trend size comes from the JSON
    // rather than the name.
    std::string text = R"({"drive":"_deep","timestamp":1700000000,"total_size":188424192,"entries":[],"tree":[)" +
                       c.folders + "]}" + c.after;
    EXPECT_EQ(read(text).has_value(), c.loads);
    // The trunc flag leaves no bytes of a longer earlier text, and binary mode writes the NUL byte
    // unchanged.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
    SnapshotTrend trend = compute_snapshot_trend({SnapshotListEntry{1'700'000'000, file}}, 0);
    ASSERT_EQ(trend.sizes.size(), 1u);
    // The trend uses TOTAL exactly when read succeeds on the same bytes, so the trend's loader
    // refuses the same depth and trailing NUL as read.
    EXPECT_EQ(trend.sizes[0], c.loads ? TOTAL : snapshot_size_from_name(file).value());
  }
}
