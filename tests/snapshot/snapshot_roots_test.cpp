// The record of the folders that made each key's snapshots, and the names roots get by it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "snapshot/snapshot_binary.h"
#include "snapshot/snapshot_roots.h"
#include "snapshot/snapshot_store.h"
#include "support/temp_tree.h"
#include "utils/atomic_file.h"
#include "utils/path_text.h"
#include "utils/paths.h"

#include <fmt/format.h>

namespace fs = std::filesystem;

// A name as a failure shows it.
void PrintTo(const RootName& name, std::ostream* out) {
  *out << '"' << name.text << '"' << (name.is_folder ? " (a folder)" : " (no folder)");
}

namespace {

void write_snapshot_of(const fs::path& dir, const std::string& key, uint64_t timestamp) {
  DailySnapshot snapshot;
  snapshot.drive = key;
  snapshot.timestamp = timestamp;
  fs::create_directories(dir);
  ASSERT_TRUE(write_file_replacing(dir / path_from_utf8(snapshot_file_name(snapshot)), write_snapshot_binary(snapshot)));
}

// A key, what is known of its folders, and the name it gets.
struct NamingCase {
  std::string_view name;
  std::string key;
  SnapshotRoots record;
  std::vector<std::string> scheduled;
  RootName shown;
};

std::string file_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// A record file, as it reached the snapshot folder, and the name a key gets by it.
struct RecordFileCase {
  std::string_view name;
  std::string text;
  std::string key;
  std::vector<std::string> scheduled;
  RootName shown;
};

// The text this program writes for one folder of `key`.
std::string record_text(const std::string& key, const std::string& folder) {
  SnapshotRoots record;
  record.folders[key] = {folder};
  return format_snapshot_roots(record);
}

#ifndef _WIN32
// A folder whose key is too long to begin file names as it is.
std::string long_posix_path() {
  std::string path = "/srv";
  for (int i = 0; i < 30; ++i) path += "/folder_" + std::to_string(i);
  return path;
}
#endif

// The text without its last `bytes` bytes, as a copy cut short leaves it.
std::string cut_short(std::string text, size_t bytes) {
  text.resize(text.size() - bytes);
  return text;
}

}  // namespace

// A Windows key lost case, and its "_" stands for "\" as well: "d_my_stuff" fits D:\my_stuff
// and D:\my\stuff. Only the folder that saved the snapshots names them.
TEST(SnapshotRoots, WindowsRootsAreNamedByTheFolderThatMadeThemOrShownAsTheKey) {
  const std::string long_path = "D:\\" + std::string(300, 'x') + "_y";
  const std::string long_key = win::snapshot_file_key(win::snapshot_key_for_path(long_path));
  SnapshotRoots one;
  one.folders["d_my_stuff"] = {"D:\\my_stuff"};
  SnapshotRoots two = one;
  two.folders["d_my_stuff"].push_back("D:\\my\\stuff");
  SnapshotRoots cased = one;
  cased.folders["d_my_stuff"].push_back("d:\\MY_STUFF");
  SnapshotRoots earlier = one;
  earlier.earlier["d_my_stuff"] = true;
  SnapshotRoots long_record;
  long_record.folders[long_key] = {long_path};
  const NamingCase cases[] = {
      {"the recorded folder, whatever is scheduled now", "d_my_stuff", one, {"D:\\my\\stuff"}, {"D:\\my_stuff", true}},
      {"two folders recorded: the key", "d_my_stuff", two, {"D:\\my_stuff"}, {"d_my_stuff", false}},
      {"one folder recorded in two spellings", "d_my_stuff", cased, {}, {"D:\\my_stuff", true}},
      {"no record: its one schedule entry, as named", "d_my_stuff", {}, {"  d:\\My_Stuff/\\ ", "E:\\x"},
       {"d:\\My_Stuff", true}},
      {"no record, no entry of that key: the key", "d_my_stuff", {}, {"D:\\my_stuff2"}, {"d_my_stuff", false}},
      {"no record, two entries of that key: the key", "d_my_stuff", {}, {"D:\\my_stuff", "D:\\my\\stuff"},
       {"d_my_stuff", false}},
      {"earlier snapshots agree with the one entry", "d_my_stuff", earlier, {"D:\\MY_STUFF"}, {"D:\\my_stuff", true}},
      {"earlier snapshots of another entry: the key", "d_my_stuff", earlier, {"D:\\my\\stuff"},
       {"d_my_stuff", false}},
      {"earlier snapshots and no entry: the key", "d_my_stuff", earlier, {}, {"d_my_stuff", false}},
      {"a drive names itself", "c", {}, {}, {"C:\\", true}},
      {"a share scheduled", "__server_share", {}, {"\\\\server\\share"}, {"\\\\server\\share", true}},
      {"a whole key finds the record of its shortened file key", win::snapshot_key_for_path(long_path), long_record,
       {}, {long_path, true}},
  };
  for (const NamingCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(win::snapshot_root_name(c.key, c.record, c.scheduled), c.shown);
  }
}

// A record believed without a check would name any folder for any key: one of another key, one
// cut short with the file, one that holds a NUL byte. None of them names a root: the key is
// named as if there were no record. The long key has its NUL byte in the hashed middle, so its
// file key, which names the files, holds none.
TEST(SnapshotRoots, WindowsRecordsOfOtherFoldersCutShortOrWithANulNameNothing) {
  const std::string nul_path = "D:\\" + std::string(200, 'x') + std::string(1, '\0') + std::string(200, 'y');
  const std::string nul_key = win::snapshot_file_key(win::snapshot_key_for_path(nul_path));
  ASSERT_EQ(nul_key.find('\0'), std::string::npos);
  const RecordFileCase cases[] = {
      {"another key's folder", record_text("c__hist_my_stuff", "C:\\Windows"), "c__hist_my_stuff", {},
       {"c__hist_my_stuff", false}},
      {"another key's folder leaves the name to the entry", record_text("d_my_stuff", "C:\\Windows"), "d_my_stuff",
       {"D:\\my_stuff"}, {"D:\\my_stuff", true}},
      {"a folder cut short", cut_short(record_text("d_my_stuff", "D:\\my_stuff"), 5), "d_my_stuff", {},
       {"d_my_stuff", false}},
      {"a folder with a NUL byte", record_text(nul_key, nul_path), nul_key, {}, {nul_key, false}},
  };
  for (const RecordFileCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(win::snapshot_root_name(c.key, parse_snapshot_roots(c.text), c.scheduled), c.shown);
  }
}

#ifndef _WIN32
// The same under this system's rules. A folder whose name ends in a space keeps it in the
// record; cut short, the line names the folder without the space, whose key is the same (keys
// trim white space): only the missing line break tells.
TEST(SnapshotRoots, PosixRecordsOfOtherFoldersCutShortOrWithANulNameNothing) {
  const std::string documents = "/home/u/Documents";
  const std::string documents_key = snapshot_key_for_path(documents);
  const std::string long_path = long_posix_path();
  const std::string long_key = snapshot_file_key(snapshot_key_for_path(long_path));
  ASSERT_EQ(snapshot_file_key(snapshot_key_for_path(long_path + " ")), long_key);
  const std::string nul_path = "/tmp/" + std::string(200, 'a') + std::string(1, '\0') + "/" + std::string(200, 'x');
  const std::string nul_key = snapshot_file_key(snapshot_key_for_path(nul_path));
  ASSERT_EQ(nul_key.find('\0'), std::string::npos);
  const RecordFileCase cases[] = {
      {"another key's folder", record_text(documents_key, "/etc"), documents_key, {}, {documents, true}},
      {"another key's folder under a shortened key", record_text(long_key, "/etc"), long_key, {}, {long_key, false}},
      {"a folder cut short to another key", cut_short(record_text(documents_key, documents), 6), documents_key, {},
       {documents, true}},
      {"a folder cut short to another folder of its key", cut_short(record_text(long_key, long_path + " "), 2),
       long_key, {}, {long_key, false}},
      {"a folder with a NUL byte", record_text(nul_key, nul_path), nul_key, {}, {nul_key, false}},
  };
  for (const RecordFileCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(snapshot_root_name(c.key, parse_snapshot_roots(c.text), c.scheduled), c.shown);
  }
}

// Keys of this system keep case and escape "_": they give their folder back, and a shortened
// one is named by its record or its schedule entry.
TEST(SnapshotRoots, PosixKeysNameTheirFolderUnlessTheRecordSaysOtherwise) {
  const std::string long_path = long_posix_path();
  const std::string long_key = snapshot_key_for_path(long_path);
  SnapshotRoots spaced;  // "/data/a" and "/data/a " share a key: the key trims white space
  spaced.folders[snapshot_key_for_path("/data/a")] = {"/data/a", "/data/a "};
  SnapshotRoots long_record;
  long_record.folders[snapshot_file_key(long_key)] = {long_path};
  const NamingCase cases[] = {
      {"an exact key without a record", snapshot_key_for_path("/home/u/my_stuff"), {}, {}, {"/home/u/my_stuff", true}},
      {"two folders of one key", snapshot_key_for_path("/data/a"), spaced, {}, {snapshot_key_for_path("/data/a"), false}},
      {"a shortened key by its record", snapshot_file_key(long_key), long_record, {}, {long_path, true}},
      {"a shortened key by its one entry", snapshot_file_key(long_key), {}, {long_path + "/"}, {long_path, true}},
  };
  for (const NamingCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(snapshot_root_name(c.key, c.record, c.scheduled), c.shown);
  }
}
#endif

TEST(SnapshotRoots, RecordNotesEachFolderOnceAndSnapshotsThatCameBefore) {
  TempTree t;
  const fs::path dir = t.dir("snapshots");
  const std::string fresh = snapshot_key_for_path(t.dir("fresh").string());
  const std::string old = snapshot_key_for_path(t.dir("old").string());
  write_snapshot_of(dir, old, 1'700'000'000);  // saved before there was a record
  // A line of another folder, as a shared snapshot folder may hold: it is no record of `old`.
  ASSERT_TRUE(write_file_atomic(dir / std::string(SNAPSHOT_ROOTS_FILE), record_text(snapshot_file_key(old), "/etc")));

  ASSERT_TRUE(record_snapshot_root(dir, fresh, t.dir("fresh").string()));
  ASSERT_TRUE(record_snapshot_root(dir, old, t.dir("old").string()));
  const std::string written = file_text(dir / std::string(SNAPSHOT_ROOTS_FILE));
  ASSERT_TRUE(record_snapshot_root(dir, fresh, t.dir("fresh").string() + "/"));  // the same folder
  EXPECT_EQ(file_text(dir / std::string(SNAPSHOT_ROOTS_FILE)), written);

  SnapshotRoots record = read_snapshot_roots(dir);
  EXPECT_EQ(record.folders[snapshot_file_key(fresh)], std::vector<std::string>{display_path(t.dir("fresh"))});
  EXPECT_EQ(record.folders[snapshot_file_key(old)], (std::vector<std::string>{"/etc", display_path(t.dir("old"))}));
  EXPECT_FALSE(record.earlier.contains(snapshot_file_key(fresh)));
  EXPECT_TRUE(record.earlier.contains(snapshot_file_key(old)));
  EXPECT_EQ(list_snapshot_keys(dir), std::vector<std::string>{snapshot_file_key(old)}) << "the record lists no key";

  // A record that is there but cannot be read is never replaced.
  const fs::path blocked = t.dir("blocked");
  fs::create_directory(blocked / std::string(SNAPSHOT_ROOTS_FILE));
  EXPECT_FALSE(record_snapshot_root(blocked, fresh, "/x"));
  EXPECT_TRUE(fs::is_directory(blocked / std::string(SNAPSHOT_ROOTS_FILE)));
}

TEST(SnapshotRoots, TextRoundTripsAnyFolderAndReadsPastWhatItDoesNotKnow) {
  SnapshotRoots record;
  record.folders["k%5F\t"] = {"/a\tb\nc%d\x01\x7F", "/caf\xE9", "C:\\Users\\Me"};
  record.folders["c"] = {"C:\\"};
  record.earlier["k%5F\t"] = true;
  EXPECT_EQ(parse_snapshot_roots(format_snapshot_roots(record)), record);

  SnapshotRoots tolerant;
  tolerant.folders["a"] = {"/a"};
  tolerant.folders["b"] = {"/b"};
  EXPECT_EQ(parse_snapshot_roots("zorvilane snapshot roots 1\r\n"
                                 "root\ta\t/a\r\n"
                                 "future\ta\tsomething\n"
                                 "root\tbad\t%G0\n"
                                 "root\tshort\n"
                                 "root\t\t/nokey\n"
                                 "root\tnul\t/tmp/a%00/x\n"
                                 "root\tn%00ul\t/x\n"
                                 "earlier\tn%00ul\n"
                                 "root\tb\t/b\n"
                                 "root\tb\t/b/cut"),
            tolerant);
  EXPECT_EQ(parse_snapshot_roots("root\ta\t/a\n"), SnapshotRoots{}) << "no header: not this program's";
  EXPECT_EQ(parse_snapshot_roots(""), SnapshotRoots{});
}

TEST(SnapshotRoots, SavesSideBySideLoseNoRecord) {
  TempTree t;
  const fs::path dir = t.dir("snapshots");
  constexpr int PER_THREAD = 15;
  auto save = [&](char tag) {
    for (int i = 0; i < PER_THREAD; ++i) {
      std::string folder = fmt::format("/{}{}", tag, i);
      EXPECT_TRUE(record_snapshot_root(dir, snapshot_key_for_path(folder), folder));
    }
  };
  std::thread a(save, 'a');
  std::thread b(save, 'b');
  a.join();
  b.join();
  EXPECT_EQ(read_snapshot_roots(dir).folders.size(), 2u * PER_THREAD);
}
