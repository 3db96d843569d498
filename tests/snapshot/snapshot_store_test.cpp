#include <gtest/gtest.h>

#include <fstream>

#include "utils/atomic_file.h"
#include "snapshot/snapshot_binary.h"
#include "snapshot/snapshot_store.h"
#include "support/temp_tree.h"
#include "utils/unicode_case.h"

namespace fs = std::filesystem;

namespace {

void write_text(const fs::path& path, std::string_view text) {
  std::ofstream(path, std::ios::binary) << text;
}

std::vector<std::string> folder_names(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

TEST(SnapshotStore, KeysOfRootPaths) {
  struct Case {
    std::string_view root, key;
  };
  const Case cases[] = {
      {"C:\\", "C"},           {"c:", "C"},
      {"C:/", "C"},            {" \tC:\\\u3000", "C"},
      {"C:\\Users\\Me", "c_users_me"},
      {"D:\\Projects\\Foo\\", "d_projects_foo"},
      {"\\\\server\\share", "__server_share"},
      {"\\\\?\\C:\\Temp", "__?_c_temp"},
      {"", ""},                {"/", "_"},
      {" // ", "_"},           {"/home/Me", "_home_me"},
      {"/data/", "_data"},     {"/MÜNCHEN/Straße", "_münchen_straße"},
      {"/ΟΔΟΣ/ΣΑ", "_οδος_σα"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.root);
    EXPECT_EQ(snapshot_key_for_path(c.root), c.key);
  }
}

TEST(SnapshotStore, DisplayPathsOfKeys) {
  struct Case {
    std::string_view key, windows, native;
  };
  const Case cases[] = {
      {"c", "C:\\", "C:\\"},
      {"C", "C:\\", "C:\\"},
      {"c_users_me", "C:\\users\\me", "C:\\users\\me"},
      {"d_my_stuff", "D:\\my\\stuff", "D:\\my\\stuff"},
      {"__server_share", "__server_share", "//server/share"},
      {"_", "_", "/"},
      {"_home_me", "_home_me", "/home/me"},
      {"1_x", "1_x", "1_x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(win::snapshot_key_display_path(c.key), c.windows);
    EXPECT_EQ(snapshot_key_display_path(c.key), c.native);
  }
}

TEST(SnapshotStore, SizeLabelsAndFileNames) {
  EXPECT_EQ(snapshot_size_label(13'249'974'108), "12D34");
  EXPECT_EQ(snapshot_size_label(134'217'728), "0D12");  // exactly 0.125: ties go to even
  EXPECT_EQ(snapshot_size_label(402'653'184), "0D38");  // exactly 0.375
  EXPECT_EQ(snapshot_size_label(0), "0D00");
  DailySnapshot s;
  s.drive = "C";
  s.timestamp = 1'700'000'000;
  s.total_size = 13'249'974'108;
  EXPECT_EQ(snapshot_file_name(s), "c_1700000000_12D34.snap");
}

TEST(SnapshotStore, SizeFromName) {
  struct Case {
    std::string_view name;
    std::optional<uint64_t> size;
  };
  const Case cases[] = {
      {"c_1700000000_12D34.snap", 13'249'974'108},
      {"x_10D05.json", 10'791'105'331},
      {"12D34.snap", 13'249'974'108},
      {"x_99999999999D00.snap", UINT64_MAX},
      {"x_12D34GB.snap", std::nullopt},
      {"c_1700000000.snap", std::nullopt},  // no size label
      {"x_+1D00.snap", std::nullopt},
      {"x_0x1D00.snap", std::nullopt},
      {"x_ 1D00.snap", std::nullopt},
      {"x_1D.snap", std::nullopt},
      {"x_D50.snap", std::nullopt},
      {"x_infDnan.snap", std::nullopt},
      {"x_1D2D3.snap", std::nullopt},
      {"x_\xFF" "1D00.snap", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(snapshot_size_from_name(fs::path("/s") / c.name), c.size);
  }
}

TEST(SnapshotStore, StemsAreParsedFromTheRight) {
  struct Case {
    std::string_view stem;
    bool ok;
    std::string_view key;
    uint64_t ts;
    std::string_view label;
  };
  const Case cases[] = {
      {"c_1700000000_12D34", true, "c", 1'700'000'000, "12D34"},
      {"c_2024_1700000000_0D50", true, "c_2024", 1'700'000'000, "0D50"},
      {"c_2024_1700000000", true, "c_2024", 1'700'000'000, ""},
      {"c_1700000000_12D34GB", true, "c", 1'700'000'000, "12D34GB"},
      {"__1700000000_0D01", true, "_", 1'700'000'000, "0D01"},
      {"c_+5_1D00", true, "c", 5, "1D00"},
      {"1700000000_1D00", false, "", 0, ""},  // a timestamp first gives no key
      {"c_x_1D00", false, "", 0, ""},
      {"c_99999999999999999999_1D00", false, "", 0, ""},
      {"plain", false, "", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stem);
    auto name = parse_snapshot_stem(c.stem);
    ASSERT_EQ(name.has_value(), c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(name->key, c.key);
    EXPECT_EQ(name->timestamp, c.ts);
    EXPECT_EQ(name->label, c.label);
  }
}

TEST(SnapshotStore, ListsKeysAndSnapshotsOfOneKeyOnly) {
  TempTree t;
  for (auto name : {"c_1700000000_12D34.snap", "c_1700000000_12D34.json", "c_1690000000_10D00.json",
                    "c_1650000000.snap", "c_2024_1700000000_0D50.snap", "C_1700000000_1D00.snap",
                    "x.SNAP", "c_1800000000_1D00.txt", "1700000000_1D00.snap", "c_500_1D00.snap",
                    "c_1710000000_1D00.snap.tmp-1-2", ".snap", "d\xFF_1700000000_1D00.snap"}) {
    t.file(name, 1);
  }
  t.dir("sub_1700000000_1D00");
  const fs::path dir = t.root();

  EXPECT_EQ(list_snapshot_keys(dir), (std::vector<std::string>{"C", "c", "c_2024"}));
  std::vector<SnapshotListEntry> expected = {
      {1'700'000'000, dir / "c_1700000000_12D34.snap"},
      {1'690'000'000, dir / "c_1690000000_10D00.json"},
      {1'650'000'000, dir / "c_1650000000.snap"},
      {500, dir / "c_500_1D00.snap"},
  };
  EXPECT_EQ(list_snapshots(dir, "c"), expected);
  EXPECT_EQ(list_snapshots(dir, "C"), expected);  // the key is lower-cased; "C_..." is never found
  EXPECT_EQ(list_snapshots(dir, "c_2024"),
            (std::vector<SnapshotListEntry>{{1'700'000'000, dir / "c_2024_1700000000_0D50.snap"}}));
  EXPECT_TRUE(list_snapshots(dir, "d").empty());
  EXPECT_TRUE(list_snapshot_keys(dir / "missing").empty());
  EXPECT_TRUE(list_snapshots(dir / "missing", "c").empty());
}

TEST(SnapshotStore, LoadsBinaryAndConvertsLegacyFiles) {
  TempTree t;
  const std::string json = R"({"drive":"C","timestamp":1700000000,"total_size":5,"entries":[],
      "tree":[{"n":"A","s":5,"f":[{"n":"f","s":5}]}]})";
  write_text(t.root() / "c_1700000000_0D00.json", json);
  write_text(t.root() / "x.SNAP", json);

  auto legacy = load_snapshot(t.root() / "c_1700000000_0D00.json");
  ASSERT_TRUE(legacy.has_value()) << legacy.error();
  EXPECT_EQ(legacy->tree.at(0).files.at(0).name, "f");
  auto converted = load_snapshot(t.root() / "c_1700000000_0D00.snap");
  ASSERT_TRUE(converted.has_value()) << converted.error();
  EXPECT_EQ(*converted, *legacy);
  EXPECT_EQ(read_file_bytes(t.root() / "c_1700000000_0D00.json").value(),
            std::vector<uint8_t>(json.begin(), json.end()));

  auto upper = load_snapshot(t.root() / "x.SNAP");  // any extension but "snap" is JSON
  ASSERT_TRUE(upper.has_value()) << upper.error();
  EXPECT_TRUE(fs::exists(t.root() / "x.snap"));

  EXPECT_FALSE(load_snapshot(t.root() / "missing.snap").has_value());
  write_text(t.root() / "bad.snap", "xx");
  EXPECT_FALSE(load_snapshot(t.root() / "bad.snap").has_value());
  write_text(t.root() / "bad.json", "{");
  EXPECT_FALSE(load_snapshot(t.root() / "bad.json").has_value());
  EXPECT_FALSE(fs::exists(t.root() / "bad.snap.json"));
}

TEST(SnapshotStore, FailedConversionStillLoadsAndLeavesNoTemporaryFile) {
  TempTree t;
  write_text(t.root() / "y.json", R"(["C", 1, 0, 0, 0, []])");
  t.file("y.snap/blocker", 1);  // a folder where the ".snap" file would go
  auto s = load_snapshot(t.root() / "y.json");
  ASSERT_TRUE(s.has_value()) << s.error();
  EXPECT_EQ(folder_names(t.root()), (std::vector<std::string>{"y.json", "y.snap"}));
}

TEST(SnapshotStore, WritesReplaceWholeFiles) {
  TempTree t;
  const fs::path target = t.root() / "a.snap";
  const std::vector<uint8_t> one = {1, 2, 3}, two = {9};
  ASSERT_TRUE(write_file_replacing(target, one).has_value());
  ASSERT_TRUE(write_file_replacing(target, two).has_value());
  EXPECT_EQ(read_file_bytes(target).value(), two);
  auto failed = write_file_replacing(t.root() / "missing" / "a.snap", one);
  ASSERT_FALSE(failed.has_value());
  EXPECT_FALSE(failed.error().empty());
  EXPECT_EQ(folder_names(t.root()), (std::vector<std::string>{"a.snap"}));
}

TEST(UnicodeCase, LowerCasesAllOfUnicode) {
  EXPECT_EQ(unicode_lower("ABC/xyz"), "abc/xyz");
  EXPECT_EQ(unicode_lower("ÄÖÜ ÀÉ"), "äöü àé");
  EXPECT_EQ(unicode_lower("ДОМ"), "дом");
  EXPECT_EQ(unicode_lower("İ"), "i\xCC\x87");
  EXPECT_EQ(unicode_lower("ΟΔΟΣ ΣΑ Σ"), "οδος σα σ");
  EXPECT_EQ(unicode_lower("A\xFFZ"), "a\xFFz");
}
