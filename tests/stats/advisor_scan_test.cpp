// Tests of the advisor scan on fixtures of the Windows shape and of the Linux layout.
#ifndef _WIN32
#include <sys/stat.h>
#include <sys/types.h>
#include <fcntl.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "stats/advisor_scan.h"
#include "support/temp_tree.h"
#include "support/wine.h"
#include "utils/paths.h"

namespace {

// One mebibyte, 1,048,576 bytes. It serves as the large-file threshold in most scans here and as a
// file size just at, above or below that threshold.
constexpr uint64_t MIB = 1024 * 1024;

// Builds the environment lookup from a fixed map. Names missing from the map give nullopt, so a
// case can tell an unset variable apart from one set to an empty string. The map is moved into the
// lambda, so the lookup can outlive the caller's map.
EnvLookup env_of(std::map<std::string, std::string> values) {
  return [values = std::move(values)](const char* name) -> std::optional<std::string> {
    auto it = values.find(name);
    if (it == values.end()) return std::nullopt;
    return it->second;
  };
}

// What a test compares of a candidate.
struct Seen {
  CleanupCategory category;
  std::string name;
  uint64_t size;
  bool is_dir;
  bool preselected;
  // The defaulted comparison checks all five fields, so one vector comparison checks category,
  // name, size, kind, preselection and order together.
  bool operator==(const Seen&) const = default;
};

// Lets gtest print a Seen when an expectation fails. The category is printed as its integer value.
std::ostream& operator<<(std::ostream& os, const Seen& s) {
  return os << "{" << static_cast<int>(s.category) << ", " << s.name << ", " << s.size << ", "
            << s.is_dir << ", " << s.preselected << "}";
}

// Keeps the scan's order, so comparing the result against an expected vector also checks the
// order.
std::vector<Seen> seen(const std::vector<CleanupItem>& items) {
  std::vector<Seen> out;
  for (const auto& i : items) out.push_back({i.category, i.name, i.size, i.is_dir, i.preselected});
  return out;
}

// Picks only the large-file names, in the order the scan returned them.
std::vector<std::string> large_names(const std::vector<CleanupItem>& items) {
  std::vector<std::string> out;
  for (const auto& i : items) {
    if (i.category == CleanupCategory::LargeFiles) out.push_back(i.name);
  }
  return out;
}

#ifdef _WIN32
// On Windows, a folder named in another letter case still resolves on disk. The "exclusion case
// differs" case therefore expects the user steps only there.
constexpr bool NAMES_IGNORE_CASE = true;
#else
constexpr bool NAMES_IGNORE_CASE = false;
#endif

// The Windows form of the folder, as placed in the environment.
const char* LOCAL = "C:\\Users\\me\\AppData\\Local";
// The same folder as the fixture lays it out below its root, with drive C at root/C.
const char* LOCAL_DIR = "C/Users/me/AppData/Local";

// The Windows shape below a temporary folder: drive C at root/C, drive D at root/D.
class WindowsShapeFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string L = LOCAL_DIR;
    t.file("C/Windows/Temp/a.tmp", 100);
    t.file("C/Windows/Temp/sub/x", 50);
    // The zero-byte file and the empty folder are absent from the expected SystemTemp entries.
    t.file("C/Windows/Temp/empty.txt", 0);
    t.dir("C/Windows/Temp/emptydir");
    t.file("outside/secret.log", 2 * MIB);
    if (links) t.symlink("C/Windows/Temp/link", t.root() / "outside");  // a junction-like link: size 0
    t.file(L + "/Temp/u.tmp", 10);
    t.file(L + "/Temp/big.tmp", 3 * MIB);  // user temp, and excluded from large files
    t.file(L + "/Microsoft/Windows/INetCache/c1", 20);
    // Of the four thumbnail files, only this lower-case name with a nonzero size is expected. The
    // capitalised names and the empty index are left out.
    t.file(L + "/Microsoft/Windows/Explorer/thumbcache_32.db", 30);
    t.file(L + "/Microsoft/Windows/Explorer/Thumbcache_96.db", 30);
    t.file(L + "/Microsoft/Windows/Explorer/thumbcache_64.DB", 30);
    t.file(L + "/Microsoft/Windows/Explorer/thumbcache_idx.db", 0);
    t.file(L + "/Microsoft/Windows/WER/r1/report.wer", 40);
    // The file is exactly APP_LOG_MIN_SIZE bytes and is expected nowhere. APP.LOG, one MiB, is
    // expected as an app log despite its upper-case name.
    t.file(L + "/App2/app.log", APP_LOG_MIN_SIZE);  // not strictly larger
    t.file(L + "/App1/APP.LOG", MIB);               // also a large file: listed once
    t.file(L + "/top.log", MIB);                    // directly in LOCALAPPDATA: a large file, no app log
    if (links) t.symlink(L + "/LinkedApp", t.root() / "outside");  // never descended
    // The recycle bin is expected as one folder entry of 60 bytes that is not preselected.
    t.file("C/$Recycle.Bin/S-1/file", 60);
    t.file("C/data/film.mkv", 2 * MIB);
    t.file("C/data/exact.bin", MIB);
    t.file("C/data/below.bin", MIB - 1);
    // WinSxS and "system volume information" each hold 2 MiB, yet neither file is among the wanted
    // large files.
    t.file("C/x/WinSxS/big", 2 * MIB);
    t.file("C/x/system volume information/big", 2 * MIB);
    if (links) {
      t.symlink("C/data/link.bin", t.root() / "outside/secret.log");
      t.symlink("C/data/linkdir", t.root() / "outside");
    }
    // A chain of 13 nested folders, each holding a 2 MiB file. f1.bin to f12.bin are wanted as
    // large files, and f13.bin, in the thirteenth folder, is not.
    std::string deep = "C";
    for (int level = 1; level <= 13; ++level) {
      deep += "/d" + std::to_string(level);
      t.file(deep + "/f" + std::to_string(level) + ".bin", 2 * MIB);
    }
    // This 4 MiB file appears only when D is walked for large files.
    t.file("D/$RECYCLE.BIN/ondrive_d.bin", 4 * MIB);
  }

  // Maps the fixture root and the given variables to a Windows-shaped layout.
  AdvisorLayout layout(std::map<std::string, std::string> env) {
    return fixture_advisor_layout(t.root(), env_of(std::move(env)));
  }

  TempTree t;
  // Under Wine every link step is skipped, so the no-link expectations still hold on a tree
  // without links.
  const bool links = !running_under_wine();  // Wine makes no links
};

TEST_F(WindowsShapeFixture, FindsEveryCategoryInOrder) {
  // USERPROFILE on D adds drive D to the large-file walk.
  auto items = advisor_scan(MIB, layout({{"LOCALAPPDATA", LOCAL}, {"USERPROFILE", "D:\\Users\\me"}}));
  using C = CleanupCategory;
  // Each category precedes the large files. The first large file is the 4 MiB one on D, the
  // largest of them, as the sort is by size. Only this prefix is compared exactly; the other large
  // files are checked as a set below.
  std::vector<Seen> expected = {
      {C::AppLogs, "APP.LOG", MIB, false, false},
      {C::ErrorReports, "r1", 40, true, true},
      {C::InternetCache, "c1", 20, false, true},
      {C::RecycleBin, "回收站 / Recycle Bin", 60, true, false},
      {C::SystemTemp, "a.tmp", 100, false, true},
      {C::SystemTemp, "sub", 50, true, true},
      {C::ThumbnailCache, "thumbcache_32.db", 30, false, true},
      {C::UserTemp, "big.tmp", 3 * MIB, false, true},
      {C::UserTemp, "u.tmp", 10, false, true},
      {C::LargeFiles, "ondrive_d.bin", 4 * MIB, false, false},
  };
  std::vector<Seen> got = seen(items);
  // Guards the slice on the next line against reading past the end.
  ASSERT_GE(got.size(), expected.size());
  EXPECT_EQ(std::vector<Seen>(got.begin(), got.begin() + expected.size()), expected);

  // Large files: depths 0 to 12 only, no skipped names, no links, the exact threshold included,
  // D's $RECYCLE.BIN entered; sorted by size, ties in discovery order.
  std::vector<std::string> large = large_names(items);
  // Both lists are sorted because this check is on membership only. exact.bin, at the threshold,
  // is wanted, while below.bin at MIB - 1, big.tmp (user temp) and secret.log (behind links) are
  // not. APP.LOG stays only under AppLogs.
  std::sort(large.begin(), large.end());
  std::vector<std::string> want = {"exact.bin", "film.mkv", "ondrive_d.bin", "top.log"};
  for (int level = 1; level <= 12; ++level) want.push_back("f" + std::to_string(level) + ".bin");
  std::sort(want.begin(), want.end());
  EXPECT_EQ(large, want);

  auto film = std::find_if(items.begin(), items.end(),
                           [](const CleanupItem& i) { return i.name == "film.mkv"; });
  ASSERT_NE(film, items.end());
  // The path is the file's full location below the fixture root, not its name alone.
  EXPECT_TRUE(paths_equal(film->path, t.root() / "C/data/film.mkv"));
  EXPECT_TRUE(film->modified.has_value());
  auto bin = std::find_if(items.begin(), items.end(),
                          [](const CleanupItem& i) { return i.category == CleanupCategory::RecycleBin; });
  // The recycle-bin entry points at the bin folder itself.
  EXPECT_TRUE(paths_equal(bin->path, t.root() / "C/$Recycle.Bin"));
}

TEST_F(WindowsShapeFixture, EnvironmentDecidesStepsRootsAndExclusions) {
  struct Case {
    std::string_view name;
    std::map<std::string, std::string> env;
    uint64_t threshold;
    bool has_user_steps;
    bool walks_d;
    bool lists_user_temp_as_large;
  };
  // With no LOCALAPPDATA, no user steps run and big.tmp is listed as large. A profile on
  // lower-case c or an empty profile does not add D. Threshold 0 gives no large files at all. A
  // LOCALAPPDATA that is not valid Unicode acts as if unset.
  const Case cases[] = {
      {"no LOCALAPPDATA, no USERPROFILE", {}, MIB, false, false, true},
      {"profile on c (lower case)", {{"LOCALAPPDATA", LOCAL}, {"USERPROFILE", "c:\\Users\\me"}},
       MIB, true, false, false},
      {"empty profile", {{"LOCALAPPDATA", LOCAL}, {"USERPROFILE", ""}}, MIB, true, false, false},
      {"threshold 0", {{"LOCALAPPDATA", LOCAL}, {"USERPROFILE", "D:\\Users\\me"}}, 0, true, false,
       false},
      // An exclusion in another letter case than the folder on disk does not match (the folder
      // itself is found where names ignore case).
      {"exclusion case differs",
       {{"LOCALAPPDATA", "C:\\Users\\me\\appdata\\local"}, {"USERPROFILE", "D:\\me"}}, MIB,
       NAMES_IGNORE_CASE, true, true},
      {"LOCALAPPDATA not Unicode", {{"LOCALAPPDATA", "C:\\\xFF"}}, MIB, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name));
    auto items = advisor_scan(c.threshold, layout(c.env));
    // Each flag is set when any returned item matches, so each case checks presence only.
    bool user_steps = false, d = false, user_temp_large = false;
    for (const auto& i : items) {
      // UserTemp and AppLogs come only from the LOCALAPPDATA-based steps.
      if (i.category == CleanupCategory::UserTemp || i.category == CleanupCategory::AppLogs) {
        user_steps = true;
      }
      if (i.name == "ondrive_d.bin") d = true;
      if (i.name == "big.tmp" && i.category == CleanupCategory::LargeFiles) user_temp_large = true;
    }
    EXPECT_EQ(user_steps, c.has_user_steps);
    EXPECT_EQ(d, c.walks_d);
    EXPECT_EQ(user_temp_large, c.lists_user_temp_as_large);
    if (c.threshold == 0) {
      EXPECT_TRUE(large_names(items).empty());
    }
    // The link to "outside" is never followed, whatever the step.
    for (const auto& i : items) EXPECT_NE(i.name, "secret.log");
  }
}

// The thumbnail name test is case-sensitive on both the prefix and the ".db" ending.
TEST(AdvisorHelpers, ThumbnailNamesAndFolderSizes) {
  EXPECT_TRUE(is_thumbnail_cache_name("thumbcache_32.db"));
  EXPECT_FALSE(is_thumbnail_cache_name("Thumbcache_32.db"));
  EXPECT_FALSE(is_thumbnail_cache_name("thumbcache_32.DB"));
  EXPECT_FALSE(is_thumbnail_cache_name("thumbcach.db"));
  TempTree t;
  t.file("f/a", 5);
  t.file("f/sub/b", 7);
  t.file("outside/c", 1000);
  const bool links = !running_under_wine();  // Wine makes no links
  if (links) {
    t.symlink("f/link", t.root() / "outside");
    t.symlink("f/flink", t.root() / "outside/c");
  }
  // 5 + 7 = 12 bytes. Neither link is followed, so the 1000 bytes of outside/c are not counted.
  EXPECT_EQ(folder_size_skipping_links(t.root() / "f"), 12u);
  // A missing folder yields 0 rather than an error.
  EXPECT_EQ(folder_size_skipping_links(t.root() / "missing"), 0u);
  if (links) {
    EXPECT_EQ(folder_size_skipping_links(t.root() / "f/link"), 0u);  // a link is not entered
  }
}

TEST(AdvisorHelpers, FolderSizesReachPastThePathLimit) {
  // A comb: every level holds a 3-byte file and an empty folder beside the one that goes on;
  // its deepest paths are far longer than the system's path limit.
#ifdef _WIN32
  constexpr uint64_t DEPTH = 200;  // Wine's handle-relative operations cost time per level
#else
  // 2,500 levels give path lengths far past the usual 4,096-byte limit.
  constexpr uint64_t DEPTH = 2500;
#endif
  TempTree t;
  make_chain(t.root(), "d", DEPTH, 1, 3);
  // Each level adds its 3-byte file, so 2,500 levels give 7,500 bytes.
  EXPECT_EQ(folder_size_skipping_links(t.root()), 3 * DEPTH);
}

#ifndef _WIN32

// Sets both access and modification time. AT_SYMLINK_NOFOLLOW changes a link's own times, not its
// target's, so tmp/link gets an old time.
void set_mtime(const std::filesystem::path& p, int64_t secs) {
  struct timespec times[2] = {{secs, 0}, {secs, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

TEST(LinuxLayout, OwnerAgeSessionAndLinkRules) {
  TempTree t;
  const int64_t now = 2'000'000'000;
  // Two days, 172,800 seconds, before the fixed `now`.
  const int64_t old = now - 2 * 24 * 3600;
  auto sys = t.dir("sys");
  // The home folder lies below the walked root, as it does on a single file system.
  auto home = t.dir("sys/home/u");
  auto mine_old = t.file("sys/tmp/old.txt", 10);
  auto mine_new = t.file("sys/tmp/new.txt", 10);
  auto theirs = t.file("sys/tmp/theirs.txt", 10);
  // Gives the file another owner. theirs.txt is then expected nowhere, although it is old.
  ASSERT_EQ(::chown(theirs.c_str(), 65534, 65534), 0);
  // The .X11-unix and ssh-abc folders are old yet not expected.
  auto session = t.file("sys/tmp/.X11-unix/X0", 10);
  auto sshdir = t.file("sys/tmp/ssh-abc/agent", 10);
  // The busy folder is dated old and its inner file recent. The folder is not offered, while the
  // all-old stale folder is.
  auto busy = t.file("sys/tmp/busy/inner", 10);  // folder itself old, a file inside new
  auto stale = t.file("sys/var/tmp/stale/inner", 20);
  // The old FIFO and the old link to home are expected nowhere.
  ASSERT_EQ(::mkfifo((sys / "tmp/fifo").c_str(), 0600), 0);
  t.symlink("sys/tmp/link", home);
  for (const auto& p : {mine_old, theirs, session, sshdir, stale, sys / "tmp/fifo",
                        sys / "tmp/link", sys / "tmp/busy", sys / "tmp/ssh-abc", sys / "tmp/.X11-unix",
                        sys / "var/tmp/stale"}) {
    set_mtime(p, old);
  }
  set_mtime(mine_new, now - 60);
  set_mtime(busy, now - 60);

  t.file("sys/home/u/.cache/google-chrome/Default/Cache/data_1", 100);
  t.file("sys/home/u/.cache/thumbnails/normal/a.png", 10);
  t.file("sys/home/u/.cache/thumbnails/fail/empty.png", 0);
  auto crash = t.file("sys/var/crash/_usr_bin_x.0.crash", 30);
  auto other_crash = t.file("sys/var/crash/_usr_bin_y.0.crash", 30);
  ASSERT_EQ(::chown(other_crash.c_str(), 65534, 65534), 0);
  t.file("sys/home/u/.local/state/app/big.log", 2 * MIB);  // also a large file: listed once
  t.file("sys/home/u/.local/share/Trash/files/x", 5);
  t.file("sys/home/u/.local/share/Trash/info/x.trashinfo", 1);
  t.file("sys/big.iso", 3 * MIB);
  t.file("sys/usr/lib/big.so", 3 * MIB);             // a skipped system folder
  // This 3 MiB file makes google-chrome's size 100 + 3 MiB but is not listed as a large file.
  t.file("sys/home/u/.cache/google-chrome/huge", 3 * MIB);  // cache folders are not large files
  t.file("sys/home/u/tmp/user.tmp", 10);
  set_mtime(home / "tmp/user.tmp", old);
  // A fixed `now` makes file ages deterministic, and `user_id` decides which files count as the
  // user's own.
  AdvisorLayout layout;
  layout.kind = AdvisorLayout::Kind::Linux;
  layout.root = sys;
  layout.now = now;
  layout.user_id = static_cast<uint32_t>(::geteuid());
  // TMPDIR points at HOME/tmp, so user.tmp is offered as user temp.
  layout.env = env_of({{"HOME", home.native()}, {"TMPDIR", (home / "tmp").native()}});

  auto items = advisor_scan(MIB, layout);
  using C = CleanupCategory;
  std::vector<Seen> expected = {
      {C::AppLogs, "big.log", 2 * MIB, false, false},
      {C::ErrorReports, "_usr_bin_x.0.crash", 30, false, true},
      {C::InternetCache, "google-chrome", 100 + 3 * MIB, true, true},
      {C::RecycleBin, "回收站 / Recycle Bin", 6, true, false},
      {C::SystemTemp, "stale", 20, true, true},
      {C::SystemTemp, "old.txt", 10, false, true},
      {C::ThumbnailCache, "a.png", 10, false, true},
      {C::UserTemp, "user.tmp", 10, false, true},
      {C::LargeFiles, "big.iso", 3 * MIB, false, false},
  };
  // Full equality: nothing beyond these nine entries may be offered.
  EXPECT_EQ(seen(items), expected);
}

TEST(LinuxLayout, TmpdirThatIsSystemTempOrRuntimeDirIsNoUserTemp) {
  TempTree t;
  auto sys = t.dir("sys");
  auto run = t.dir("run/user/0");
  t.file("run/user/0/socketish", 10);
  // TMPDIR is tried once as the system temp folder and once as the runtime folder named by
  // XDG_RUNTIME_DIR.
  for (const std::string& tmpdir : {(sys / "tmp").native(), run.native()}) {
    SCOPED_TRACE(tmpdir);
    AdvisorLayout layout;
    layout.root = sys;
    // A `now` far past the files' times makes every file old.
    layout.now = 4'000'000'000;
    layout.env = env_of({{"TMPDIR", tmpdir}, {"XDG_RUNTIME_DIR", run.native()}});
    for (const auto& i : advisor_scan(0, layout)) EXPECT_NE(i.category, CleanupCategory::UserTemp);
  }
}

TEST(LinuxLayout, TmpdirCountsOnlyAsARealFolderApartFromTheUsersOwnFolders) {
  TempTree t;
  const int64_t now = 2'000'000'000;
  auto sys = t.dir("sys");
  auto home = t.dir("home/u");
  auto music = t.dir("music");
  for (const auto& file : {t.file("home/u/notes.txt", 10), t.file("home/u/Documents/report.odt", 10),
                           t.file("music/song.ogg", 10), t.file("home/u/tmp/user.tmp", 10)}) {
    set_mtime(file, now - 2 * 24 * 3600);
  }
  // A link to the real HOME/tmp, which the link case expects not to be accepted.
  t.symlink("tmplink", home / "tmp");
  // Declares Documents relative to $HOME and music as an absolute path. The cases naming these
  // folders expect them to be refused as user temp.
  std::ofstream(t.dir("home/u/.config") / "user-dirs.dirs")
      << "# written by the desktop\nXDG_DOCUMENTS_DIR=\"$HOME/Documents\"\nXDG_MUSIC_DIR=\""
      << music.native() << "\"\n";
  struct Case {
    std::string_view name;
    std::string tmpdir;
    bool user_temp;
  };
  // Only a real, absolute folder inside home that is neither home itself nor a declared user
  // folder is expected to count. Its old user.tmp is then offered.
  const Case cases[] = {
      {"a real folder inside home", (home / "tmp").native(), true},
      {"the home folder", home.native(), false},
      {"the home folder with a dot", (home / ".").native(), false},
      {"the home folder's parent", (t.root() / "home").native(), false},
      {"a relative path", "home/u", false},
      {"a user folder below home", (home / "Documents").native(), false},
      {"a user folder elsewhere", music.native(), false},
      {"a link to a real temp folder", (t.root() / "tmplink").native(), false},
      {"a missing folder", (t.root() / "none").native(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name));
    AdvisorLayout layout;
    layout.root = sys;
    layout.now = now;
    layout.user_id = static_cast<uint32_t>(::geteuid());
    layout.env = env_of({{"HOME", home.native()}, {"TMPDIR", c.tmpdir}});
    std::vector<std::string> offered;
    for (const auto& i : advisor_scan(0, layout)) {
      if (i.category == CleanupCategory::UserTemp) offered.push_back(i.name);
    }
    EXPECT_EQ(offered, c.user_temp ? std::vector<std::string>{"user.tmp"} : std::vector<std::string>{});
  }
}

#endif

TEST(AdvisorScanWorker, SendsTheListOnce) {
  TempTree t;
  t.file("C/Windows/Temp/a", 3);
  auto [tx, rx] = make_channel<std::vector<CleanupItem>>();
  // The sender is moved in, so the channel disconnects once the worker returns.
  advisor_scan_worker(std::move(tx), 0, fixture_advisor_layout(t.root(), env_of({})));
  auto got = rx.try_recv();
  ASSERT_TRUE(got.has_value());
  ASSERT_EQ(got.value->size(), 1u);
  EXPECT_EQ((*got.value)[0].name, "a");
  // One message and then disconnection show the list was sent once.
  EXPECT_TRUE(rx.try_recv().disconnected());
}

}  // namespace
