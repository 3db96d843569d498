#include "scan/scan_directory.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <tbb/task_arena.h>
#include <unistd.h>
#endif

#include <climits>

#include <algorithm>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#ifndef _WIN32
#include "support/child_process.h"
#endif
#include "support/temp_tree.h"
#include "support/wine.h"

namespace {

// An opener that fails the folders of chosen names with a chosen HRESULT and opens the rest
// for real.
std::mutex g_fake_mutex;
std::map<std::string, uint32_t> g_failures;

std::expected<platform::DirHandle, uint32_t> failing_opener(const platform::DirHandle* base,
                                                            std::string_view relative) {
  {
    std::lock_guard lock(g_fake_mutex);
    auto it = g_failures.find(std::filesystem::path(relative).filename().string());
    if (it != g_failures.end()) return std::unexpected(it->second);
  }
  return platform::open_directory(base, relative);
}

struct Walk {
  std::atomic<uint32_t> skipped{0};
  std::atomic<uint32_t> first_error{0};
  std::atomic<bool> cancel{false};
  Receiver<ScanEvent> rx;
  ScanContext ctx;

  Walk() {
    auto [tx, r] = make_channel<ScanEvent>();
    rx = std::move(r);
    ctx.events = tx;
    ctx.skipped = &skipped;
    ctx.first_error = &first_error;
    ctx.cancel = &cancel;
  }
  size_t drain() {
    size_t n = 0;
    while (rx.try_recv().has_value()) ++n;
    return n;
  }
};

std::vector<std::string> child_names(const DirNode& n) {
  std::vector<std::string> out;
  for (const auto& c : n.children) out.emplace_back(c->name());
  return out;
}

// The order in which the file system itself lists a folder's subfolders.
std::vector<std::string> listed_folders(const std::filesystem::path& dir) {
  std::vector<std::string> out;
  platform::list_directory(dir, [&](const platform::DirEntry& e) {
    if (e.kind == platform::EntryKind::Folder) out.emplace_back(e.name);
  });
  return out;
}

}  // namespace

TEST(ScanDirectory, TotalsCountsAndTimes) {
  TempTree t;
  t.file("a.bin", 100);
  t.file("sub/b.bin", 1000);
  t.file("sub/deeper/c.bin", 10);
  t.file("sub/deeper/d.bin", 1);
  t.dir("empty");
  Walk w;
  DirNode root = scan_directory(t.root(), w.ctx);

  EXPECT_EQ(root.total_size, 1111u);
  EXPECT_EQ(root.file_count, 4u);
  EXPECT_EQ(root.dir_count, 3u);
  EXPECT_FALSE(root.modified().has_value());
  EXPECT_EQ(root.path(), t.root());
  ASSERT_EQ(root.files.size(), 1u);
  EXPECT_EQ(root.files[0].name, "a.bin");
  EXPECT_EQ(root.files[0].size, 100u);
  EXPECT_EQ(root.files[0].path(), t.root() / "a.bin");
  ASSERT_EQ(root.children.size(), 2u);
  for (const auto& c : root.children) {
    EXPECT_TRUE(c->modified().has_value());
    if (c->name() == "empty") {
      EXPECT_EQ(c->total_size, 0u);
      EXPECT_EQ(c->file_count, 0u);
      EXPECT_EQ(c->dir_count, 0u);
      EXPECT_TRUE(c->files.empty());
    } else {
      EXPECT_EQ(c->name(), "sub");
      EXPECT_EQ(c->total_size, 1011u);
      EXPECT_EQ(c->file_count, 3u);
      EXPECT_EQ(c->dir_count, 1u);
    }
  }
  EXPECT_EQ(w.skipped.load(), 0u);
}

TEST(ScanDirectory, ChildrenKeepEnumerationOrderWhetherWalkedInlineOrOnThePool) {
  for (int n : {1, 2, 7, 8, 40}) {
    SCOPED_TRACE(n);
    TempTree t;
    for (int i = 0; i < n; ++i) t.file("d" + std::to_string(i * 7919 % 1000) + "/f", i + 1);
    Walk w;
    DirNode root = scan_directory(t.root(), w.ctx);
    EXPECT_EQ(child_names(root), listed_folders(t.root()));
    EXPECT_EQ(root.file_count, static_cast<uint64_t>(n));
    EXPECT_EQ(root.dir_count, static_cast<uint64_t>(n));
    EXPECT_EQ(root.total_size, static_cast<uint64_t>(n) * (n + 1) / 2);
  }
}

TEST(ScanDirectory, FolderSymlinksAreIgnoredFileSymlinksAreFiles) {
  SKIP_UNDER_WINE(WINE_MAKES_NO_LINKS);
  TempTree t;
  auto target_dir = t.dir("real");
  auto target_file = t.file("real/data.bin", 5000);
  t.symlink("link_to_dir", target_dir);
  t.symlink("link_to_file", target_file);
  t.symlink("dangling", t.root() / "missing");
  t.symlink("real/loop", t.root());
  Walk w;
  DirNode root = scan_directory(t.root(), w.ctx);

  EXPECT_EQ(child_names(root), std::vector<std::string>{"real"});
  std::set<std::string> files;
  for (const FileRef f : root.files) {
    files.insert(std::string(f.name));
#ifndef _WIN32
    EXPECT_EQ(f.size, std::filesystem::read_symlink(f.path()).native().size());  // its own size
#endif
  }
  EXPECT_EQ(files, (std::set<std::string>{"link_to_file", "dangling"}));
  EXPECT_EQ(root.dir_count, 1u);
  EXPECT_EQ(root.children[0]->file_count, 1u);  // the loop link to the root is not walked
}

#ifndef _WIN32
// Linux names are bytes; Windows names are UTF-16 and always convert.
TEST(ScanDirectory, NonUtf8NameKeepsItsBytesInThePath) {
  TempTree t;
  std::string raw = "caf\xE9.txt";  // Latin-1, not UTF-8
  t.file(raw, 42);
  t.file(std::string("dir\xFF/inner.bin"), 7);
  Walk w;
  DirNode root = scan_directory(t.root(), w.ctx);

  ASSERT_EQ(root.files.size(), 1u);
  FileRef f = root.files[0];
  EXPECT_EQ(f.name, "caf<0xE9>.txt");
  EXPECT_EQ(f.raw_name, raw);
  EXPECT_TRUE(std::filesystem::exists(f.path()));
  EXPECT_EQ(std::filesystem::file_size(f.path()), 42u);
  ASSERT_EQ(root.children.size(), 1u);
  EXPECT_EQ(root.children[0]->name(), "dir<0xFF>");
  FileRef inner = root.children[0]->files[0];
  EXPECT_TRUE(std::filesystem::exists(inner.path()));
  auto found = find_file_entry(root, inner.path());
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->size, 7u);
}

// Linux only: the Windows listing gives no link count, and asking each file for it would cost
// a query per file.
TEST(ScanDirectory, AHardLinkedFileCountsOnceUnderItsFirstNameInTreeOrder) {
  TempTree t;
  auto data = t.file("a/data.bin", 1000);
  t.file("a/other.bin", 1);
  t.dir("b/c");
  t.file("own.bin", 5);
  ASSERT_EQ(::link(data.c_str(), (t.root() / "b/c/again.bin").c_str()), 0);
  ASSERT_EQ(::link(data.c_str(), (t.root() / "b/c/third.bin").c_str()), 0);
  ASSERT_EQ(::link(data.c_str(), (t.root() / "a/twin.bin").c_str()), 0);
  for (int run = 0; run < 3; ++run) {  // the same sizes whichever thread lists what first
    SCOPED_TRACE(run);
    Walk w;
    DirNode root = scan_directory(t.root(), w.ctx);

    EXPECT_EQ(root.total_size, 1006u);
    EXPECT_EQ(root.file_count, 6u);  // every name is listed
    const DirNode* a = nullptr;
    const DirNode* b = nullptr;
    for (const auto& c : root.children) (c->name() == "a" ? a : b) = c.get();
    ASSERT_TRUE(a && b);
    // Subfolders in enumeration order: the first of a and b met in the walk holds the bytes.
    bool a_first = root.children[0].get() == a;
    EXPECT_EQ(a->total_size, a_first ? 1001u : 1u);
    EXPECT_EQ(b->total_size, a_first ? 0u : 1000u);
    EXPECT_EQ(b->children[0]->total_size, b->total_size);
    ASSERT_EQ(b->children[0]->files.size(), 2u);
    for (const FileRef f : b->children[0]->files) EXPECT_EQ(f.size, 1000u);  // listed with its size
  }
}

TEST(ScanDirectory, HardLinksAcrossManyFoldersCountOnceUnderTheirFirstNameInTreeOrder) {
  // Enough folders that the count runs on pieces of the tree side by side, each file with
  // names in several of them: every folder's total must be that of a plain walk in tree order.
  TempTree t;
  std::vector<std::filesystem::path> folders;
  for (int a = 0; a < 6; ++a) {
    for (int b = 0; b < 6; ++b) {
      for (int c = 0; c < 6; ++c) folders.push_back(t.dir(fmt::format("a{}/b{}/c{}", a, b, c)));
    }
  }
  for (int i = 0; i < 60; ++i) {
    auto first = t.file(fmt::format("a{}/b{}/c{}/f{}", (i * 5) % 6, (i * 7) % 6, i % 6, i), 100 + i);
    for (int k = 1; k <= i % 4; ++k) {
      auto other = folders[(i * 37 + k * 101) % folders.size()] / fmt::format("n{}_{}", i, k);
      ASSERT_EQ(::link(first.c_str(), other.c_str()), 0);
    }
  }
  t.file("a2/top.bin", 7);

  Walk w;
  DirNode root = scan_directory(t.root(), w.ctx);
  std::set<ino_t> seen;
  // The plain walk: own names, then each subfolder in listing order; returns the total.
  std::function<uint64_t(const DirNode&)> expected = [&](const DirNode& node) {
    uint64_t total = 0;
    for (const FileRef f : node.files) {
      struct stat st {};
      EXPECT_EQ(::lstat(f.path().c_str(), &st), 0);
      bool first = seen.insert(st.st_ino).second;
      EXPECT_EQ(f.counted, first) << f.path() << ": only the first name is marked as counted";
      if (first) total += f.size;
    }
    for (const auto& child : node.children) total += expected(*child);
    EXPECT_EQ(node.total_size, total) << node.path();
    return total;
  };
  EXPECT_EQ(expected(root), 60 * 100 + 59 * 60 / 2 + 7);
}

#else
// The Windows listing does not tell names of one file apart: each counts in full.
TEST(ScanDirectory, EveryNameOfAHardLinkedFileCountsInFull) {
  TempTree t;
  auto data = t.file("a/data.bin", 1000);
  t.dir("b");
  std::error_code ec;
  std::filesystem::create_hard_link(data, t.root() / "b/again.bin", ec);
  ASSERT_FALSE(ec) << ec.message();
  Walk w;
  DirNode root = scan_directory(t.root(), w.ctx);

  EXPECT_EQ(root.total_size, 2000u);
  EXPECT_EQ(root.file_count, 2u);
  for (const auto& c : root.children) EXPECT_EQ(c->total_size, 1000u) << c->name();
}
#endif

TEST(ScanDirectory, UnreadableFoldersAreEmptyCountedNodesAndFileNotFoundIsNotCounted) {
  TempTree t;
  t.file("ok/x", 10);
  t.file("denied/secret", 999);
  t.file("denied2/secret", 999);
  t.file("vanished/y", 5);
  {
    std::lock_guard lock(g_fake_mutex);
    g_failures = {{"denied", platform::HR_ACCESS_DENIED},
                  {"denied2", platform::HR_FAIL},
                  {"vanished", platform::HR_FILE_NOT_FOUND}};
  }
  Walk w;
  w.ctx.open_dir = &failing_opener;
  DirNode root = scan_directory(t.root(), w.ctx);

  EXPECT_EQ(w.skipped.load(), 2u);
  // Only the first failure is kept, whichever of the two it was.
  uint32_t first = w.first_error.load();
  EXPECT_TRUE(first == platform::HR_ACCESS_DENIED || first == platform::HR_FAIL) << std::hex << first;
  EXPECT_EQ(root.dir_count, 4u);  // failed folders still count as folders
  EXPECT_EQ(root.total_size, 10u);
  EXPECT_EQ(root.file_count, 1u);
  for (const auto& c : root.children) {
    if (c->name() != "ok") {
      EXPECT_TRUE(c->files.empty());
      EXPECT_TRUE(c->children.empty());
      EXPECT_EQ(c->total_size, 0u);
    }
  }
}

TEST(ScanDirectory, FoldersThatLeadElsewhereAreLeftOutLikeLinks) {
  // "lnk" stands for a link that the listing showed as a plain folder: as a subfolder among
  // several, as the only subfolder of a chain, and with folders and files of its own below.
  TempTree t;
  t.file("own.bin", 10);
  t.file("one/lnk/inner/far.bin", 500);
  t.file("two/kept.bin", 3);
  t.file("lnk/far.bin", 700);
  t.dir("three/four/lnk");
  {
    std::lock_guard lock(g_fake_mutex);
    g_failures = {{"lnk", platform::HR_FOLDER_LINK}};
  }
  Walk w;
  w.ctx.open_dir = &failing_opener;
  DirNode root = scan_directory(t.root(), w.ctx);

  EXPECT_EQ(w.skipped.load(), 0u);
  EXPECT_EQ(w.first_error.load(), 0u);
  EXPECT_EQ(root.total_size, 13u);
  EXPECT_EQ(root.file_count, 2u);
  EXPECT_EQ(root.dir_count, 4u);  // one, two, three, four
  std::set<std::string> names;
  std::vector<const DirNode*> open{&root};
  while (!open.empty()) {
    const DirNode* node = open.back();
    open.pop_back();
    for (const auto& c : node->children) {
      names.insert(std::string(c->name()));
      open.push_back(c.get());
    }
  }
  EXPECT_EQ(names, (std::set<std::string>{"one", "two", "three", "four"}));
}

TEST(ScanDirectory, CancelBeforeTheCallReturnsAnEmptyNodeAndSendsNothing) {
  TempTree t;
  t.file("a/b/c", 1);
  Walk w;
  w.cancel = true;
  DirNode root = scan_directory(t.root(), w.ctx);
  EXPECT_TRUE(root.children.empty());
  EXPECT_TRUE(root.files.empty());
  EXPECT_EQ(root.dir_count, 0u);
  EXPECT_EQ(w.drain(), 0u);
}

TEST(ProgressThrottle, SendsFromThe17thFolderAndAtMostOncePer200ms) {
  using namespace std::chrono;
  ProgressThrottle th;
  ProgressThrottle::Clock::time_point now{};
  int clock_reads = 0;
  auto clock = [&] {
    ++clock_reads;
    return now;
  };
  std::vector<int> sent_on;
  for (int folder = 1; folder <= 17 * 4; ++folder) {
    if (th.on_folder(clock)) sent_on.push_back(folder);
    now += milliseconds(7);  // 17 folders take 119 ms
  }
  // Clock read on folders 17, 34, 51, 68; 119 ms and 238 ms apart.
  EXPECT_EQ(clock_reads, 4);
  EXPECT_EQ(sent_on, (std::vector<int>{17, 51}));

  ProgressThrottle exact;
  now = ProgressThrottle::Clock::time_point{};
  std::vector<int> sent;
  for (int folder = 1; folder <= 17 * 3; ++folder) {
    if (folder % 17 == 0 && folder > 17) now += milliseconds(folder == 34 ? 199 : 200);
    if (exact.on_folder(clock)) sent.push_back(folder);
  }
  EXPECT_EQ(sent, (std::vector<int>{17, 51}));  // 199 ms is too soon, 200 ms (after 399) is not

  ProgressThrottle backwards;
  now = ProgressThrottle::Clock::time_point{} + seconds(10);
  for (int folder = 1; folder <= 17; ++folder) backwards.on_folder(clock);
  now -= seconds(5);  // a reading before the last send counts as 0 ms
  bool any = false;
  for (int folder = 1; folder <= 17; ++folder) any |= backwards.on_folder(clock);
  EXPECT_FALSE(any);
}

TEST(ScanDirectory, WalkSendsDisplayPathProgressThroughTheThrottle) {
  TempTree t;
  // A chain of single subfolders is walked on the calling thread alone.
  std::string chain;
  for (int i = 0; i < 25; ++i) chain += "c/";
  t.dir(chain);
  // A fresh thread has a fresh throttle; the clock jumps a second per reading.
  static std::atomic<int64_t> fake_seconds{0};
  Walk w;
  w.ctx.now = [] {
    return ProgressThrottle::Clock::time_point{} + std::chrono::seconds(++fake_seconds);
  };
  std::thread([&] { scan_directory(t.root(), w.ctx); }).join();
  // 26 folders opened on one thread: progress on the 17th only.
  std::vector<std::string> progress;
  for (auto e = w.rx.try_recv(); e.has_value(); e = w.rx.try_recv()) {
    progress.push_back(std::get<ScanEvent::Progress>(e.value->value).path);
  }
  ASSERT_EQ(progress.size(), 1u);
  EXPECT_TRUE(progress[0].starts_with(t.root().string()));
}

TEST(ScanDirectory, FoldersSkippedForDifferentReasonsAreCountedEachUnderItsOwn) {
  TempTree t;
  t.file("ok/x", 10);
  t.file("denied/y", 5);
  for (int i = 0; i < 3; ++i) t.file("starved" + std::to_string(i) + "/y", 5);
  t.file("broken/y", 5);
  {
    std::lock_guard lock(g_fake_mutex);
    g_failures = {{"denied", platform::HR_ACCESS_DENIED},
                  {"starved0", platform::HR_TOO_MANY_OPEN_FILES},
                  {"starved1", platform::HR_TOO_MANY_OPEN_FILES},
                  {"starved2", platform::HR_TOO_MANY_OPEN_FILES},
                  {"broken", platform::HR_FAIL}};
  }
  Walk w;
  SkipTally reasons;
  w.ctx.reasons = &reasons;
  w.ctx.open_dir = &failing_opener;
  DirNode root = scan_directory(t.root(), w.ctx);

  EXPECT_EQ(w.skipped.load(), 5u);
  EXPECT_EQ(reasons.load(), (SkippedFolders{.denied = 1, .no_handles = 3, .unreadable = 1}));
  EXPECT_EQ(reasons.load().total(), 5u);
  EXPECT_EQ(reasons.load().reasons(), 3u);
  EXPECT_EQ(root.total_size, 10u);
}

TEST(ScanDirectory, HandlesRunningOutWithNoneToLetGoIsCountedUnderItsOwnReason) {
  TempTree t;
  t.file("ok/x", 10);
  t.file("starved/y", 5);
  {
    std::lock_guard lock(g_fake_mutex);
    g_failures = {{"starved", platform::HR_TOO_MANY_OPEN_FILES}};
  }
  Walk w;
  w.ctx.open_dir = &failing_opener;
  DirNode root = scan_directory(t.root(), w.ctx);

  // The walk keeps only the root's handle, which the failing folder is opened through: nothing
  // to let go, so the folder fails at once, as handles running out, not as access denied.
  EXPECT_EQ(w.skipped.load(), 1u);
  EXPECT_EQ(w.first_error.load(), platform::HR_TOO_MANY_OPEN_FILES);
  EXPECT_EQ(root.total_size, 10u);
  EXPECT_EQ(root.dir_count, 2u);
}

#ifndef _WIN32
namespace {

// Makes a comb `depth` levels deep below `root`: each level holds a 1-byte file and two
// folders, of which the one the file system lists first goes on and the other stays empty, so
// that a walk meets the deep branch first at every level and the empty folder waits.
void make_deep_first_comb(const std::filesystem::path& root, size_t depth) {
  platform::DirHandle dir(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  ASSERT_TRUE(dir.is_open());
  for (size_t i = 0; i < depth; ++i) {
    int fd = static_cast<int>(dir.native());
    ASSERT_EQ(::mkdirat(fd, "a", 0755), 0);
    ASSERT_EQ(::mkdirat(fd, "b", 0755), 0);
    int file = ::openat(fd, "f", O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    ASSERT_GE(file, 0);
    ASSERT_EQ(::write(file, "x", 1), 1);
    ::close(file);
    std::string first;
    platform::list_directory(dir, [&](const platform::DirEntry& e) {
      if (first.empty() && e.kind == platform::EntryKind::Folder) first = e.name;
    });
    platform::DirHandle next(::openat(fd, first.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(next.is_open());
    dir = std::move(next);
  }
}

// The system hands out the lowest free descriptor, so an open that gets one at or above this
// number would have failed with EMFILE had the process's limit been this number.
std::atomic<intptr_t> g_descriptor_limit{0};
std::atomic<uint32_t> g_refused{0};

std::expected<platform::DirHandle, uint32_t> limited_opener(const platform::DirHandle* base,
                                                            std::string_view relative) {
  auto opened = platform::open_directory(base, relative);
  if (opened && opened->native() >= g_descriptor_limit.load()) {
    g_refused.fetch_add(1);
    return std::unexpected(platform::HR_TOO_MANY_OPEN_FILES);
  }
  return opened;
}

}  // namespace

TEST(ScanDirectory, AFolderThatCanBeListedButNotSearchedIsSkippedForPermissionNotShownEmpty) {
  struct Case {
    std::string_view name;
    mode_t mode;
    bool others_folder;  // owned by root: the user gets the permissions of others
  };
  const Case cases[] = {{"the user's own folder, mode 0644", 0644, false},
                        {"another's folder, readable but not searchable by others (0744)", 0744, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempTree t;
    t.file("open/x", 10);
    for (int i = 0; i < 3; ++i) t.file("closed/f" + std::to_string(i), 1000);
    t.file("closed/sub/y", 5);
    give_to_nobody(t.root());
    const std::filesystem::path closed = t.root() / "closed";
    if (c.others_folder) {
      ASSERT_EQ(::chown(closed.c_str(), 0, 0), 0);
    }
    ASSERT_EQ(::chmod(closed.c_str(), c.mode), 0);
    EXPECT_CHILD_PASSES(ChildSetup::Plain, [&] {
      become_unprivileged();
      size_t visited = 0;
      EXPECT_EQ(platform::list_directory(closed, [&](const platform::DirEntry&) { ++visited; }),
                platform::HR_ACCESS_DENIED);
      EXPECT_EQ(visited, 0u);

      Walk w;
      SkipTally reasons;
      w.ctx.reasons = &reasons;
      DirNode root = scan_directory(t.root(), w.ctx);
      EXPECT_EQ(w.skipped.load(), 1u);
      EXPECT_EQ(w.first_error.load(), platform::HR_ACCESS_DENIED);
      EXPECT_EQ(reasons.load(), (SkippedFolders{.denied = 1}));
      EXPECT_EQ(root.total_size, 10u);
      EXPECT_EQ(root.file_count, 1u);
      EXPECT_EQ(root.dir_count, 2u);
    });
  }
}

TEST(ScanDirectory, DeepCombUnderALowDescriptorLimitIsExactOnAllProcessors) {
  // 2,000 levels, each with a 1-byte file, the folder that goes on (listed first) and an empty
  // one: thousands of folders waiting while the walk goes down, on every thread of the pool.
  // The limit is set in a child, whose pool starts there (ctest runs each test in a process of
  // its own, so the parent has started none).
  constexpr size_t DEPTH = 2000;
  TempTree t(TempPlace::Memory);
  make_deep_first_comb(t.root(), DEPTH);
  EXPECT_CHILD_PASSES(ChildSetup::Plain, [&] {
    struct rlimit limit{16, 16};
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limit), 0);
    // The program holds descriptors of its own (the display connection, its files): held here
    // up to the tenth, so that the walk has six to spare.
    constexpr int SPARE = 6;
    for (;;) {
      int held = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
      ASSERT_GE(held, 0) << "the child holds too many descriptors of its own";
      if (held + SPARE >= 16) {
        ::close(held);
        break;
      }
    }
    for (int round = 0; round < 3; ++round) {
      SCOPED_TRACE(round);
      Walk w;
      SkipTally reasons;
      w.ctx.reasons = &reasons;
      DirNode root = scan_directory(t.root(), w.ctx);
      EXPECT_EQ(w.skipped.load(), 0u);
      EXPECT_EQ(reasons.load(), SkippedFolders{});
      EXPECT_EQ(root.file_count, DEPTH);
      EXPECT_EQ(root.dir_count, 2 * DEPTH);
      EXPECT_EQ(root.total_size, DEPTH);
    }
  });
}

TEST(ScanDirectory, DeepCombWithFewHandlesIsWalkedCompletelyOnOneThreadOrMany) {
  constexpr size_t DEPTH = 1500;
  TempTree t;
  make_deep_first_comb(t.root(), DEPTH);
  // 40 descriptors above those the test process holds now.
  int probe = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(probe, 0);
  ::close(probe);
  g_descriptor_limit = probe + 40;

  struct Case {
    std::string_view name;
    int threads;    // 0: the whole pool
    size_t budget;  // 0: the process's default, far above the 40 descriptors
    enum { None, Some, Any } refusals;  // whether the walk meets the limit and must make room
  };
  // On the whole pool the waiting folders are mostly taken up at once, whether or not the
  // limit is met.
  const Case cases[] = {{"one thread, budget within the limit", 1, 10, Case::None},
                        {"one thread, default budget past the limit", 1, 0, Case::Some},
                        {"whole pool, default budget past the limit", 0, 0, Case::Any}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_refused = 0;
    Walk w;
    w.ctx.open_dir = &limited_opener;
    w.ctx.kept_handle_budget = c.budget;
    std::optional<DirNode> root;
    if (c.threads == 0) {
      root.emplace(scan_directory(t.root(), w.ctx));
    } else {
      tbb::task_arena arena(c.threads);
      arena.execute([&] { root.emplace(scan_directory(t.root(), w.ctx)); });
    }

    EXPECT_EQ(w.skipped.load(), 0u);
    EXPECT_EQ(w.first_error.load(), 0u);
    EXPECT_EQ(root->file_count, DEPTH);
    EXPECT_EQ(root->dir_count, 2 * DEPTH);
    EXPECT_EQ(root->total_size, DEPTH);
    if (c.refusals == Case::Some) {
      EXPECT_GT(g_refused.load(), 0u);
    }
    if (c.refusals == Case::None) {
      EXPECT_EQ(g_refused.load(), 0u);
    }
  }
}
#endif

TEST(ScanDirectory, ChainsPastThePathLimitAreWalkedCompletely) {
  struct Case {
    std::string_view name;
    std::string folder;
    int depth;
    int fork_every;  // forks make folders below single-subfolder runs reopen relative to an ancestor
  };
#ifdef _WIN32
  // Wine's handle-relative operations cost time in proportion to the depth, and a budget of one
  // or two handles has folders reopened from far above: shorter chains there, still past the
  // system's path limit.
  const Case cases[] = {{"120 short levels", "d", 120, 0},
                        {"long names", std::string(200, 'n'), 12, 0},
                        {"120 levels, forked", "d", 120, 5},
                        {"long names, forked", std::string(200, 'n'), 12, 3},
                        {"120 levels, each forked", "d", 120, 1}};
#else
  const Case cases[] = {{"2500 short levels", "d", 2500, 0},
                        {"long names", std::string(200, 'n'), 40, 0},
                        {"2500 levels, forked", "d", 2500, 5},
                        {"long names, forked", std::string(200, 'n'), 40, 3},
                        {"2500 levels, each forked", "d", 2500, 1}};
#endif
  for (const Case& c : cases) {
    TempTree t;
    make_chain(t.root(), c.folder, c.depth, c.fork_every);
    const uint64_t forks = c.fork_every == 0 ? 0 : (c.depth + c.fork_every - 1) / c.fork_every;
    // 0 takes the default budget; small budgets make folders open relative to an ancestor.
    for (size_t budget : {0, 1, 2}) {
      SCOPED_TRACE(testing::Message() << c.name << ", budget " << budget);
      Walk w;
      w.ctx.kept_handle_budget = budget;
      DirNode root = scan_directory(t.root(), w.ctx);

      EXPECT_EQ(w.skipped.load(), 0u);
      EXPECT_EQ(root.file_count, static_cast<uint64_t>(c.depth));
      EXPECT_EQ(root.dir_count, static_cast<uint64_t>(c.depth) + forks);
      EXPECT_EQ(root.total_size, static_cast<uint64_t>(c.depth));
      const DirNode* deepest = &root;
      for (;;) {
        auto next = std::find_if(deepest->children.begin(), deepest->children.end(),
                                 [&](const DirNodePtr& child) { return child->raw_name() == c.folder; });
        if (next == deepest->children.end()) break;
        deepest = next->get();
      }
      ASSERT_EQ(deepest->files.size(), 1u);
      EXPECT_GT(deepest->files[0].path().native().size(), static_cast<size_t>(PATH_MAX));
      EXPECT_EQ(deepest->files[0].path().native().size(),
                t.root().native().size() + (c.folder.size() + 1) * c.depth + 2);
    }
  }
}
