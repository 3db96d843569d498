/*
 * Tests the snapshot store, starting with how a root folder becomes a key under Windows rules,
 * which lower case and turn separators into "_", and under POSIX rules, which stay exact and
 * escape "_", "%", ":" and "\" as percent codes. It covers how a key, a timestamp and a GiB size
 * label form a file name and how such a stem is parsed back from the right. It checks listing a
 * folder by key and loading snapshots, converting legacy JSON to a binary twin on the way. Listing
 * and loading accept regular files only, and loading may not allocate by file length. Writes
 * through write_file_replacing either replace a whole file or leave the old one and no temporary
 * file.
 */
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <fstream>
#include <set>

#include "allocation_peak.h"
#include "bytes.h"
#include "platform/file_system.h"
#include "utils/atomic_file.h"
#include "snapshot/snapshot_binary.h"
#include "snapshot/snapshot_store.h"
#include "support/temp_tree.h"
#include "support/wine.h"
#include "utils/path_text.h"
#include "utils/unicode_case.h"
#include "utils/utf8.h"

namespace fs = std::filesystem;

namespace {

// Binary mode, so the text reaches the file byte for byte with no line-ending translation.
void write_text(const fs::path& path, std::string_view text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Names as UTF-8 and sorted, so expected lists hold across systems and directory orders.
std::vector<std::string> folder_names(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(utf8_from_path(e.path().filename()));
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

TEST(SnapshotStore, WindowsKeysOfRootPaths) {
  struct Case {
    std::string_view root, key;
  };
  // A bare drive in any spelling gives its upper-case letter, while longer paths are lowered
  // through full Unicode and their separators become "_". Surrounding white space, the ideographic
  // space included, is trimmed, and a trailing separator is dropped. POSIX-looking paths are
  // folded the same way, so "/home/Me" gives "_home_me".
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
    EXPECT_EQ(win::snapshot_key_for_path(c.root), c.key);
  }
}

TEST(SnapshotStore, PosixKeysAreExactAndGiveThePathBack) {
  struct Case {
    std::string_view root, key, shown;
  };
  // Only "/" becomes "_"; a "_", "%", ":" or "\" inside a name is written as its percent code.
  // Every key therefore decodes to exactly one path, and snapshot_key_display_path gives the root
  // back. A literal "%5F" becomes "%255F", which decodes to the text and not to "_", and case is
  // kept.
  const Case cases[] = {
      {"/", "_", "/"},
      {" // ", "_", "/"},
      {"/data/", "_data", "/data"},
      {"/home/u/proj", "_home_u_proj", "/home/u/proj"},
      {"/home/u/my_proj", "_home_u_my%5Fproj", "/home/u/my_proj"},
      {"/data/Photos", "_data_Photos", "/data/Photos"},
      {"/srv/x:y", "_srv_x%3Ay", "/srv/x:y"},
      {"/a/100%_b\\c", "_a_100%25%5Fb%5Cc", "/a/100%_b\\c"},
      {"/a/%5F", "_a_%255F", "/a/%5F"},
      {"/MÜNCHEN/Straße", "_MÜNCHEN_Straße", "/MÜNCHEN/Straße"},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.root);
    EXPECT_EQ(posix::snapshot_key_for_path(c.root), c.key);
    EXPECT_EQ(posix::snapshot_key_display_path(c.key), c.shown);
  }
#ifndef _WIN32
  // Linux names are case-sensitive: folders that the old key merged each get their own key,
  // and so their own file names.
  const std::pair<std::string_view, std::string_view> distinct[] = {
      {"/data/Photos", "/data/photos"}, {"/data/a_b", "/data/a/b"}, {"/srv/x:y", "/srv/x/y"},
      {"/a/%5F", "/a/_"}, {"/a/b\\c", "/a/b:c"}};
  // Each pair would share a key if case were folded or if "_", ":", "\" or "%5F" could stand for a
  // separator; here their file keys must differ.
  for (const auto& [one, other] : distinct) {
    SCOPED_TRACE(one);
    EXPECT_NE(snapshot_file_key(snapshot_key_for_path(one)), snapshot_file_key(snapshot_key_for_path(other)));
  }
#endif
}

// Each system names snapshots by its own keys.
TEST(SnapshotStore, TheSystemsOwnKeys) {
#ifdef _WIN32
  // Unqualified names take the running system's rules, so one call site yields lower-cased keys on
  // Windows and escaped, case-kept keys elsewhere.
  EXPECT_EQ(snapshot_key_for_path("C:\\Users\\Me"), "c_users_me");
  EXPECT_EQ(snapshot_key_display_path("c_users_me"), "C:\\users\\me");
#else
  EXPECT_EQ(snapshot_key_for_path("/home/u/my_proj"), "_home_u_my%5Fproj");
  EXPECT_EQ(snapshot_key_display_path("_home_u_my%5Fproj"), "/home/u/my_proj");
#endif
}

TEST(SnapshotStore, DisplayPathsOfKeys) {
  struct Case {
    std::string_view key, windows, posix;
  };
  // A lone letter, or a letter followed by "_", is read as a drive under both rules: the letter is
  // upper-cased and each "_" after it shows as "\", so "d_my_stuff" reads D:\my\stuff. Other keys
  // show unchanged under Windows rules, while POSIX rules decode them, turning "__server_share"
  // into "//server/share". "1_x" fits neither form and stays as it is.
  const Case cases[] = {
      {"c", "C:\\", "C:\\"},
      {"C", "C:\\", "C:\\"},
      {"c_users_me", "C:\\users\\me", "C:\\users\\me"},
      {"d_my_stuff", "D:\\my\\stuff", "D:\\my\\stuff"},
      {"__server_share", "__server_share", "//server/share"},
      {"_", "_", "/"},
      {"_home_me", "_home_me", "/home/me"},
      {"_home_my%5Fproj", "_home_my%5Fproj", "/home/my_proj"},
      {"1_x", "1_x", "1_x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(win::snapshot_key_display_path(c.key), c.windows);
    EXPECT_EQ(posix::snapshot_key_display_path(c.key), c.posix);
  }
}

TEST(SnapshotStore, SizeLabelsAndFileNames) {
  // The label is the size in GiB to two decimals with "D" for the point: 13,249,974,108 / 2^30 is
  // about 12.34, giving "12D34".
  EXPECT_EQ(snapshot_size_label(13'249'974'108), "12D34");
  // 134,217,728 is 2^27 bytes, exactly 0.125 GiB, so the tie rounds down to the even 0.12, and
  // 0.375 below rounds up to the even 0.38.
  EXPECT_EQ(snapshot_size_label(134'217'728), "0D12");  // exactly 0.125: ties go to even
  EXPECT_EQ(snapshot_size_label(402'653'184), "0D38");  // exactly 0.375
  EXPECT_EQ(snapshot_size_label(0), "0D00");
  DailySnapshot s;
  // The key, the timestamp and the label joined by "_" with ".snap" appended; the escaped "%5F"
  // shows how the key's case is treated.
  s.drive = "_data_My%5FFiles";
  s.timestamp = 1'700'000'000;
  s.total_size = 13'249'974'108;
#ifdef _WIN32
  // Windows names ignore case: they are written in lower case.
  EXPECT_EQ(snapshot_file_name(s), "_data_my%5ffiles_1700000000_12D34.snap");
#else
  EXPECT_EQ(snapshot_file_name(s), "_data_My%5FFiles_1700000000_12D34.snap");  // case kept
#endif
}

TEST(SnapshotStore, SizeFromName) {
  struct Case {
    std::string_view name;
    std::optional<uint64_t> size;
  };
  // The size is read from the last "_"-separated part of the stem, or from the whole stem when it
  // has no "_", and ".json" names work too. 10.05 × 2^30 is 10,791,105,331.2, so the expected size
  // is 10,791,105,331. A label beyond 64 bits saturates at UINT64_MAX. A sign, a hex prefix, white
  // space, no digits on either side of "D", inf or nan, a second "D" and a byte that is not UTF-8
  // each give no size.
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
  // Parsing runs from the right because keys may hold "_". An all-digit last part is the timestamp
  // with an empty label, as in "c_2024_1700000000". Otherwise the last part is the label, kept
  // even when unreadable, and the part before it is the timestamp. The rest is the key, which must
  // not be empty, so "__1700000000_0D01" gives the key "_". The timestamp takes a leading "+",
  // unlike the size label, and one that is not a number or overflows fails the whole stem.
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
  // Names that are no snapshots sit among real ones: a temporary suffix, a ".txt", a stem without
  // a timestamp, one that starts with the timestamp and a bare ".snap" are all left out. A folder
  // named like a snapshot is also left out, and the .snap of a pair hides its .json twin.
  for (auto name : {"c_1700000000_12D34.snap", "c_1700000000_12D34.json", "c_1690000000_10D00.json",
                    "c_1650000000.snap", "c_2024_1700000000_0D50.snap", "C_1700000000_1D00.snap",
                    "x.SNAP", "c_1800000000_1D00.txt", "1700000000_1D00.snap", "c_500_1D00.snap",
                    "c_1710000000_1D00.snap.tmp-1-2", ".snap"}) {
    t.file(name, 1);
  }
  t.dir("sub_1700000000_1D00");
  const fs::path dir = t.root();
  // Only regular files are snapshots: a fifo or a link named like one is never listed.
#ifndef _WIN32
  t.file("d\xFF_1700000000_1D00.snap", 1);  // not UTF-8: no Windows name is
  ASSERT_EQ(::mkfifo((dir / "c_1730000000_1D00.snap").c_str(), 0600), 0);
  t.symlink("c_1750000000_1D00.json", "/dev/zero");
#endif
  const bool links = !running_under_wine();  // Wine makes no links
  // A link to a real snapshot file is left out as well, so it is the entry itself and not its
  // target that is judged.
  if (links) t.symlink("c_1740000000_1D00.snap", dir / "c_1700000000_12D34.snap");

  // One entry per key in byte order, "C" before "c"; the name that is not UTF-8 adds no key.
  EXPECT_EQ(list_snapshot_keys(dir), (std::vector<std::string>{"C", "c", "c_2024"}));
  // Newest first: the .snap standing for its pair, a lone legacy .json, a name without a label,
  // and 500, a small but valid timestamp.
  std::vector<SnapshotListEntry> expected = {
      {1'700'000'000, dir / "c_1700000000_12D34.snap"},
      {1'690'000'000, dir / "c_1690000000_10D00.json"},
      {1'650'000'000, dir / "c_1650000000.snap"},
      {500, dir / "c_500_1D00.snap"},
  };
  EXPECT_EQ(list_snapshots(dir, "c"), expected);
  EXPECT_EQ(list_snapshots_named(dir, "c"), expected);
#ifdef _WIN32
  // Windows file names begin with the key in lower case: "C" lists the files of "c".
  EXPECT_EQ(list_snapshots(dir, "C"), expected);
#else
  // Keys keep their case here: "C" is another root than "c".
  EXPECT_EQ(list_snapshots(dir, "C"),
            (std::vector<SnapshotListEntry>{{1'700'000'000, dir / "C_1700000000_1D00.snap"}}));
#endif
  EXPECT_EQ(list_snapshots(dir, "c_2024"),
            (std::vector<SnapshotListEntry>{{1'700'000'000, dir / "c_2024_1700000000_0D50.snap"}}));
  EXPECT_TRUE(list_snapshots(dir, "d").empty());
  // Only the snapshots inside are judged as files; the folder itself may be a link.
  if (links) {
    // The folder itself may be reached through a link.
    const fs::path linked = t.symlink("../linked-" + dir.filename().string(), dir);
    EXPECT_EQ(list_snapshots(linked, "c").size(), expected.size());
    fs::remove(linked);
  }
  // A folder that does not exist gives empty lists rather than an error.
  EXPECT_TRUE(list_snapshot_keys(dir / "missing").empty());
  EXPECT_TRUE(list_snapshots(dir / "missing", "c").empty());
}

#ifndef _WIN32
// Old keys were made from POSIX roots only.
TEST(SnapshotStore, FilesOfTheOldKeyListUnderTheirFolder) {
  TempTree t;
  const fs::path dir = t.root();
  for (auto name : {"_home_u_my_proj_1600000000_1D00.snap",      // old key of /home/u/my_proj
                    "_home_u_my%5Fproj_1700000000_1D00.snap",    // its exact key
                    "_data_photos_1600000000_2D00.snap",         // old key of /data/Photos
                    "_data_Photos_1700000000_2D00.snap"}) {
    t.file(name, 1);
  }
  const std::string my_proj = snapshot_key_for_path("/home/u/my_proj");
  // Listing by the exact key also gathers the files of the old, lower-cased and unescaped form of
  // the same folder's key, all sorted newest first.
  EXPECT_EQ(list_snapshots(dir, my_proj),
            (std::vector<SnapshotListEntry>{{1'700'000'000, dir / "_home_u_my%5Fproj_1700000000_1D00.snap"},
                                            {1'600'000'000, dir / "_home_u_my_proj_1600000000_1D00.snap"}}));
  EXPECT_EQ(list_snapshots(dir, snapshot_key_for_path("/data/Photos")).size(), 2u);
  // The old key stays a key of its own, and a folder whose key it is sees only its files.
  EXPECT_EQ(list_snapshot_keys(dir),
            (std::vector<std::string>{"_data_Photos", "_data_photos", "_home_u_my%5Fproj", "_home_u_my_proj"}));
  // Listed by the old key itself, or by the exact key of /data/photos, which equals it, only the
  // old files show. list_snapshots_named keeps to the exact key alone.
  EXPECT_EQ(list_snapshots(dir, "_home_u_my_proj").size(), 1u);
  EXPECT_EQ(list_snapshots(dir, snapshot_key_for_path("/data/photos")).size(), 1u);
  EXPECT_EQ(list_snapshots_named(dir, my_proj).size(), 1u);
}
#endif

TEST(SnapshotStore, LongRootsGetShortNamesOfTheirOwn) {
  TempTree t;
#ifdef _WIN32
  const std::string top = "C:\\", sep = "\\";
#else
  const std::string top = "/", sep = "/";
#endif
  std::string common = top;
  // Thirty folders with multi-byte names push every key past MAX_FILE_KEY_BYTES. The three roots
  // share that long head, and two share their last folder too, so the shortened keys must still
  // differ.
  for (int i = 0; i < 30; ++i) common += "長い名前のフォルダ_" + std::to_string(i) + sep;
  const std::string roots[] = {common + "一", common + "二", common + "x" + sep + "一"};
  std::set<std::string> file_keys;
  for (const std::string& root : roots) {
    SCOPED_TRACE(root.size());
    std::string key = snapshot_key_for_path(root);
    ASSERT_GT(key.size(), MAX_FILE_KEY_BYTES);
    DailySnapshot s;
    s.drive = key;
    // UINT64_MAX for both the time and the size gives the longest timestamp and label a name can
    // carry, so the 255-byte limit is checked at its worst.
    s.timestamp = UINT64_MAX;
    s.total_size = UINT64_MAX;
    const std::string name = snapshot_file_name(s);
    EXPECT_LE(name.size(), 255u);
    // Valid UTF-8 means the shortening never cuts inside a character. Shortening an already short
    // key must change nothing, or listings by file key would miss files.
    EXPECT_TRUE(is_valid_utf8(name));
    EXPECT_EQ(snapshot_file_key(snapshot_file_key(key)), snapshot_file_key(key));
    file_keys.insert(snapshot_file_key(key));
#ifndef _WIN32
    // The shown text keeps the path's head and its last folder (Windows keys do not keep the
    // path's separators apart from "_" in names: they show no path).
    std::string shown = snapshot_key_display_path(snapshot_file_key(key));
    // The display keeps the root's first folder and its last, with "…" standing for the middle.
    EXPECT_TRUE(shown.starts_with("/長い名前のフォルダ_0/")) << shown;
    EXPECT_TRUE(shown.ends_with(root.substr(root.rfind('/')))) << shown;
    EXPECT_NE(shown.find("…"), std::string::npos);
#endif
  }
  EXPECT_EQ(file_keys.size(), 3u);

  // Saved, listed under the root and under the key the listing gives, and loaded back.
  DailySnapshot s;
  s.drive = snapshot_key_for_path(roots[0]);
  s.timestamp = 1'700'000'000;
  s.total_size = 5;
  ASSERT_TRUE(write_file_replacing(t.root() / path_from_utf8(snapshot_file_name(s)), write_snapshot_binary(s)));
  std::vector<std::string> keys = list_snapshot_keys(t.root());
  ASSERT_EQ(keys.size(), 1u);
  // The listing gives the shortened file key, and the next lines require that key and the whole
  // key to find the same file.
  EXPECT_EQ(keys[0], snapshot_file_key(s.drive));
  auto listed = list_snapshots(t.root(), s.drive);
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(list_snapshots(t.root(), keys[0]), listed);
  EXPECT_EQ(load_snapshot(listed[0].path).value(), s);
  // A root sharing the long head but not the end sees nothing.
  EXPECT_TRUE(list_snapshots(t.root(), snapshot_key_for_path(roots[1])).empty());
}

TEST(SnapshotStore, LoadsBinaryAndConvertsLegacyFiles) {
  TempTree t;
  // The legacy JSON form, in which a folder and its files carry the short fields "n", "s" and "f".
  const std::string json = R"({"drive":"C","timestamp":1700000000,"total_size":5,"entries":[],
      "tree":[{"n":"A","s":5,"f":[{"n":"f","s":5}]}]})";
  write_text(t.root() / "c_1700000000_0D00.json", json);
  write_text(t.root() / "x.SNAP", json);

  auto legacy = load_snapshot(t.root() / "c_1700000000_0D00.json");
  ASSERT_TRUE(legacy.has_value()) << legacy.error();
  EXPECT_EQ(legacy->tree.at(0).files.at(0).name, "f");
  // Loading the .json wrote a .snap twin beside it, which loads equal, while the JSON keeps its
  // exact bytes.
  auto converted = load_snapshot(t.root() / "c_1700000000_0D00.snap");
  ASSERT_TRUE(converted.has_value()) << converted.error();
  EXPECT_EQ(*converted, *legacy);
  EXPECT_EQ(read_file_bytes(t.root() / "c_1700000000_0D00.json").value(),
            std::vector<uint8_t>(json.begin(), json.end()));

  auto upper = load_snapshot(t.root() / "x.SNAP");  // any extension but "snap" is JSON
  ASSERT_TRUE(upper.has_value()) << upper.error();
  // The twin of "x.SNAP" takes the lower-case ".snap" extension.
  EXPECT_TRUE(fs::exists(t.root() / "x.snap"));

  EXPECT_FALSE(load_snapshot(t.root() / "missing.snap").has_value());
  write_text(t.root() / "bad.snap", "xx");
  EXPECT_FALSE(load_snapshot(t.root() / "bad.snap").has_value());
  write_text(t.root() / "bad.json", "{");
  EXPECT_FALSE(load_snapshot(t.root() / "bad.json").has_value());
  // A JSON that fails to parse leaves no extra file behind.
  EXPECT_FALSE(fs::exists(t.root() / "bad.snap.json"));
}

TEST(SnapshotStore, LoadsRegularFilesOnlyAndNoMoreThanTheyHold) {
  TempTree t;
  const fs::path dir = t.root();
  std::vector<std::string> refused;
#ifndef _WIN32
  // A fifo would block a reading open forever; a link to /dev/zero would read without end.
  ASSERT_EQ(::mkfifo((dir / "_k_1700000100_1D00.snap").c_str(), 0600), 0);
  t.symlink("_k_1700000200_1D00.snap", "/dev/zero");
  t.symlink("_k_1700000300_1D00.json", "/dev/zero");
  refused = {"_k_1700000100_1D00.snap", "_k_1700000200_1D00.snap", "_k_1700000300_1D00.json"};
#endif
  // The link below points at this regular file, so its refusal cannot come from a device behind
  // it.
  write_text(dir / "real.snap", std::string_view("\x01\0\0\0\0\0\0\0C", 9));
  if (!running_under_wine()) {  // Wine makes no links
    t.symlink("_k_1700000400_1D00.snap", dir / "real.snap");
    refused.push_back("_k_1700000400_1D00.snap");
  }
  // Legacy text beyond the cap is refused before it is read (the file is sparse).
  t.file("_k_1700000500_1D00.json", MAX_LEGACY_SNAPSHOT_BYTES + 1);
  refused.push_back("_k_1700000500_1D00.json");
  for (const std::string& name : refused) {
    SCOPED_TRACE(name);
    auto loaded = load_snapshot(dir / name);
    ASSERT_FALSE(loaded.has_value());
    EXPECT_FALSE(loaded.error().empty());
  }
  // A refused legacy file gets no binary twin.
  EXPECT_FALSE(fs::exists(dir / "_k_1700000500_1D00.snap"));
  // Past the size this program reads, it says so in its own words, not the system's "File
  // too large", which reads like a limit of the file system.
  EXPECT_EQ(load_snapshot(dir / "_k_1700000500_1D00.json").error(),
            "The legacy JSON snapshot is 32.0 MB (33,554,433 bytes), larger than the 32.0 MB (33,554,432 bytes) "
            "this program reads");
}

TEST(SnapshotStore, OnlyWhatTheBodyHoldsIsReadAndOnlyThisProgramsBodiesAreBelieved) {
  TempTree t;
  const fs::path dir = t.root();
  const std::string refused = "not a snapshot written by this program";
  const uint64_t GIANT = 3'900'000'000;  // sparse: the files take no room and no time to make
  DailySnapshot real;
  real.drive = "_data";
  real.timestamp = 1'765'199'000;
  real.total_size = 3'000;
  real.entries = {{"A", 3'000, 1}};
  real.tree = {SnapDir{"A", 3'000, 5, {}, {{"big.iso", 3'000, 6}}}};
  const std::vector<uint8_t> body = write_snapshot_binary(real);
  // Writes the head, then resize_file stretches the file to GIANT, so the rest reads as zeros.
  auto giant_after = [&](std::string_view name, std::span<const uint8_t> head) {
    fs::path path = dir / name;
    EXPECT_TRUE(write_file_replacing(path, head));
    fs::resize_file(path, GIANT);
    return path;
  };
  struct Case {
    std::string_view name;
    fs::path path;
    bool believed;
  };
  const Case cases[] = {
      {"zeros", giant_after("_data_1765199100_0D00.snap", {}), false},
      {"a header followed by zeros", giant_after("_data_1765199200_0D00.snap", std::span(body).first(37)), false},
      {"a whole body followed by zeros", giant_after("_data_1765199300_0D00.snap", body), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::expected<DailySnapshot, std::string> loaded;
    // Under 1 MiB live at a file length of 3.9 GB means no buffer is sized by the length of the
    // file.
    size_t peak = allocation_peak([&] { loaded = load_snapshot(c.path); });
    EXPECT_LT(peak, 1u << 20) << "bytes live at the peak";
    ASSERT_EQ(loaded.has_value(), c.believed) << (loaded ? "" : loaded.error());
    if (c.believed) {
      EXPECT_EQ(*loaded, real);
    } else {
      EXPECT_EQ(loaded.error(), refused);
    }
  }

  // A legacy file is believed as its binary twin would be, and gets no twin when refused.
  struct Legacy {
    std::string_view name;
    std::string_view json;
  };
  // Each JSON parses but holds what a binary body may not: an empty key, a time of 0, or two
  // sibling folders of one name. Each is refused with the binary loader's message.
  const Legacy legacy[] = {
      {"an empty key", R"({"drive":"","timestamp":1700000000,"total_size":5,"entries":[],"tree":[]})"},
      {"a time of 0", R"({"drive":"C","timestamp":0,"total_size":5,"entries":[],"tree":[]})"},
      {"two folders of one name",
       R"({"drive":"C","timestamp":1700000000,"total_size":5,"entries":[],"tree":[{"n":"A","s":5},{"n":"A","s":0}]})"},
  };
  for (const Legacy& l : legacy) {
    SCOPED_TRACE(l.name);
    write_text(dir / "c_1700000000_0D00.json", l.json);
    auto loaded = load_snapshot(dir / "c_1700000000_0D00.json");
    ASSERT_FALSE(loaded.has_value());
    EXPECT_EQ(loaded.error(), refused);
    EXPECT_FALSE(fs::exists(dir / "c_1700000000_0D00.snap"));
  }
}

TEST(SnapshotStore, FailedConversionStillLoadsAndLeavesNoTemporaryFile) {
  TempTree t;
  // The array form of the legacy JSON loads as well.
  write_text(t.root() / "y.json", R"(["C", 1, 0, 0, 0, []])");
  t.file("y.snap/blocker", 1);  // a folder where the ".snap" file would go
  auto s = load_snapshot(t.root() / "y.json");
  ASSERT_TRUE(s.has_value()) << s.error();
  // The twin cannot be written, yet the load succeeds, and only the JSON and the blocking folder
  // remain.
  EXPECT_EQ(folder_names(t.root()), (std::vector<std::string>{"y.json", "y.snap"}));
}

TEST(SnapshotStore, WritesReplaceWholeFiles) {
  TempTree t;
  const fs::path target = t.root() / "a.snap";
  const std::vector<uint8_t> one = {1, 2, 3}, two = {9};
  ASSERT_TRUE(write_file_replacing(target, one).has_value());
  ASSERT_TRUE(write_file_replacing(target, two).has_value());
  // The shorter second write leaves exactly its own byte, with no tail of the first.
  EXPECT_EQ(read_file_bytes(target).value(), two);
  // A failure reads in the system's own words and number: on Windows not the C library's
  // "No such file or directory".
  auto failed = write_file_replacing(t.root() / "missing" / "a.snap", one);
  ASSERT_FALSE(failed.has_value());
#ifdef _WIN32
  EXPECT_EQ(failed.error(), platform::os_error_text(3) + " (os error 3)");  // ERROR_PATH_NOT_FOUND
#else
  EXPECT_EQ(failed.error(), "No such file or directory (os error 2)");
#endif
  // The failed write left no temporary file beside the target.
  EXPECT_EQ(folder_names(t.root()), (std::vector<std::string>{"a.snap"}));

  // A name at the 255-byte limit leaves room for no suffix: the temporary name is cut.
  const std::string longest = std::string(84, 'x') + "ü" + std::string(75, 'y') + "字" + std::string(86, 'z') + ".snap";
  // 84 + 2 bytes for "ü" + 75 + 3 for "字" + 86 + 5 for ".snap" makes 255.
  ASSERT_EQ(longest.size(), 255u);
  ASSERT_TRUE(write_file_replacing(t.root() / path_from_utf8(longest), one).has_value());
  // The write succeeds and nothing but the target stays.
  EXPECT_EQ(folder_names(t.root()), (std::vector<std::string>{"a.snap", longest}));
}

TEST(SnapshotStore, PiecewiseWritesReplaceWholeOrNotAtAll) {
  TempTree t;
  const fs::path target = t.root() / "a.snap";
  const std::vector<uint8_t> one = {1, 2}, two = {3, 4, 5};
  // The content arrives in pieces through the sink; the empty piece adds nothing, and the file is
  // their concatenation.
  ASSERT_TRUE(write_file_replacing(target, [&](const ByteSink& sink) {
                sink(one);
                sink({});
                sink(two);
              }).has_value());
  EXPECT_EQ(read_file_bytes(target).value(), (std::vector<uint8_t>{1, 2, 3, 4, 5}));

  // Content that fails half made leaves the old file and no temporary one.
  EXPECT_THROW((void)write_file_replacing(target,
                                          [&](const ByteSink& sink) {
                                            sink(two);
                                            throw std::bad_alloc();
                                          }),
               std::bad_alloc);
  EXPECT_EQ(read_file_bytes(target).value(), (std::vector<uint8_t>{1, 2, 3, 4, 5}));
  EXPECT_EQ(folder_names(t.root()), (std::vector<std::string>{"a.snap"}));
}

// Lowering follows full Unicode: "İ" becomes "i" plus the combining dot above (bytes CC 87), and
// "Σ" becomes "σ" at a word's end too, with no final form. A byte that is not UTF-8 passes through
// unchanged.
TEST(UnicodeCase, LowerCasesAllOfUnicode) {
  EXPECT_EQ(unicode_lower("ABC/xyz"), "abc/xyz");
  EXPECT_EQ(unicode_lower("ÄÖÜ ÀÉ"), "äöü àé");
  EXPECT_EQ(unicode_lower("ДОМ"), "дом");
  EXPECT_EQ(unicode_lower("İ"), "i\xCC\x87");
  EXPECT_EQ(unicode_lower("ΟΔΟΣ ΣΑ Σ"), "οδος σα σ");
  EXPECT_EQ(unicode_lower("A\xFFZ"), "a\xFFz");
}
