// The Windows platform layer, run under Wine in the cross build.
#include <gtest/gtest.h>

#include <windows.h>
#include <shellapi.h>
#include <shobjidl.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "file_ops/file_operations.h"
#include "platform/child_path.h"
#include "platform/file_transfer.h"
#include "platform/identity.h"
#include "platform/mounts.h"
#include "platform/notify.h"
#include "platform/shell.h"
#include "platform/platform.h"
#include "platform/trash.h"
#include "platform/windows/drive_list.h"
#include "platform/windows/registry.h"
#include "platform/windows/single_instance.h"
#include "platform/windows/win32_files.h"
#include "platform/windows/win32_text.h"
#include "scan/scan_directory.h"
#include "snapshot/snapshot_store.h"
#include "settings/texts.h"
#include "stats/clean_run.h"
#include "stats/cleanup_item.h"
#include "utils/windows_paths.h"
#include "support/temp_tree.h"
#include "support/wine.h"
#include "utils/path_text.h"
#include "utils/paths.h"
#include "utils/text.h"
#include "utils/thread.h"

namespace fs = std::filesystem;

namespace {

// A fresh folder under the temporary folder, removed with everything in it.
class WinTempTree {
 public:
  WinTempTree() {
    static std::atomic<int> counter{0};
    m_root = fs::temp_directory_path() /
             (L"zorvilane-test-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
              std::to_wstring(counter++));
    fs::create_directories(m_root);
  }
  ~WinTempTree() { remove_test_tree(m_root); }
  const fs::path& root() const { return m_root; }
  fs::path file(const fs::path& rel, const std::string& content) const {
    fs::path p = m_root / rel;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << content;
    return p;
  }
  fs::path dir(const fs::path& rel) const {
    fs::create_directories(m_root / rel);
    return m_root / rel;
  }

 private:
  fs::path m_root;
};

std::string read_all(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

using Listing = std::map<std::string, platform::DirEntry>;

platform::DirVisitor collect(Listing& out) {
  return [&out](const platform::DirEntry& e) {
    auto copy = e;
    copy.name = {};
    out[std::string(e.name)] = copy;
  };
}

const std::string E_ACUTE = "\xC3\xA9";     // é
const std::string CJK = "\xE6\x96\x87\xE4\xBB\xB6";  // 文件

}  // namespace

TEST(Win32Text, InvalidUtf8DoesNotSwallowWhatFollows) {
  EXPECT_EQ(platform::win32::wide_from_utf8("a\xFF" "b"), std::wstring(L"a\uFFFDb"));
}

TEST(Win32Text, ErrorsMapToTheLinuxCodes) {
  struct Case {
    DWORD win;
    int err;
  };
  const Case cases[] = {{ERROR_FILE_NOT_FOUND, ENOENT}, {ERROR_PATH_NOT_FOUND, ENOENT},
                        {ERROR_ACCESS_DENIED, EACCES},  {ERROR_ALREADY_EXISTS, EEXIST},
                        {ERROR_FILE_EXISTS, EEXIST},    {ERROR_NOT_SAME_DEVICE, EXDEV},
                        {ERROR_DIR_NOT_EMPTY, ENOTEMPTY}, {ERROR_GEN_FAILURE, EIO}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.win);
    EXPECT_EQ(platform::win32::errno_from_win32(c.win), c.err);
  }
  EXPECT_EQ(platform::win32::hresult_from_win32(ERROR_ACCESS_DENIED), platform::HR_ACCESS_DENIED);
}

TEST(ListDirectory, NamesKindsSizesAndTimes) {
  WinTempTree t;
  t.file("f.bin", std::string(1234, 'x'));
  t.file(path_from_utf8(CJK + E_ACUTE + ".txt"), "abc");
  t.dir("sub");
  t.file("sub/inner.txt", "z");

  for (bool by_handle : {false, true}) {
    SCOPED_TRACE(by_handle);
    Listing seen;
    uint32_t hr = 0;
    if (by_handle) {
      auto dir = platform::open_directory(nullptr, utf8_from_path(t.root()));
      ASSERT_TRUE(dir.has_value()) << std::hex << dir.error();
      hr = platform::list_directory(*dir, collect(seen));
    } else {
      hr = platform::list_directory(t.root(), collect(seen));
    }
    EXPECT_EQ(hr, 0u);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen["f.bin"].kind, platform::EntryKind::File);
    EXPECT_EQ(seen["f.bin"].size, 1234u);
    ASSERT_TRUE(seen["f.bin"].modified.has_value());
    int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                      std::chrono::system_clock::now().time_since_epoch()).count();
    EXPECT_LE(std::abs(*seen["f.bin"].modified - now), 3600);
    ASSERT_TRUE(seen.contains(CJK + E_ACUTE + ".txt"));
    EXPECT_EQ(seen[CJK + E_ACUTE + ".txt"].size, 3u);
    EXPECT_EQ(seen["sub"].kind, platform::EntryKind::Folder);
    EXPECT_EQ(seen["sub"].size, 0u);
  }
}

TEST(ListDirectory, MissingFolderFailsWithoutVisiting) {
  WinTempTree t;
  int visits = 0;
  uint32_t hr = platform::list_directory(t.root() / "missing",
                                         [&](const platform::DirEntry&) { ++visits; });
  EXPECT_EQ(hr, platform::HR_PATH_NOT_FOUND);
  EXPECT_EQ(visits, 0);
  auto opened = platform::open_directory(nullptr, utf8_from_path(t.root() / "missing"));
  ASSERT_FALSE(opened.has_value());
  EXPECT_NE(opened.error(), 0u);
}

TEST(OpenDirectory, RelativeOpensGoBelowTheBaseOnly) {
  WinTempTree t;
  t.file(path_from_utf8("a/" + E_ACUTE + "/deep.txt"), "1");
  t.file("a/plain.txt", "22");
  auto base = platform::open_directory(nullptr, utf8_from_path(t.root()));
  ASSERT_TRUE(base.has_value());

  // Several components at once, with either separator.
  for (const std::string& rel : {"a/" + E_ACUTE, "a\\" + E_ACUTE}) {
    auto below = platform::open_directory(&*base, rel);
    ASSERT_TRUE(below.has_value()) << rel << " " << std::hex << below.error();
    Listing seen;
    EXPECT_EQ(platform::list_directory(*below, collect(seen)), 0u);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen.begin()->first, "deep.txt");
  }
  // Neither a file, a missing name nor a way out of the base opens.
  for (const char* rel : {"a/plain.txt", "nothing", "..", "a/../.."}) {
    SCOPED_TRACE(rel);
    EXPECT_FALSE(platform::open_directory(&*base, rel).has_value());
  }
}

TEST(Volumes, TheSystemDriveIsListedWithItsSpace) {
  auto volumes = platform::list_volumes();
  ASSERT_FALSE(volumes.empty());
  bool system_drive = false;
  for (const auto& v : volumes) {
    EXPECT_GT(v.total_bytes, 0u) << v.root;
    EXPECT_LE(v.free_bytes, v.total_bytes) << v.root;
    if (v.root == "C:\\") system_drive = true;
  }
  EXPECT_TRUE(system_drive);
  EXPECT_TRUE(std::is_sorted(volumes.begin(), volumes.end(),
                             [](const auto& a, const auto& b) { return a.root < b.root; }));
  if (running_under_wine()) {
    // Wine's second drive: the host's root.
    EXPECT_TRUE(std::ranges::any_of(volumes, [](const auto& v) { return v.root == "Z:\\"; }));
  }
}

TEST(Volumes, EveryKindOfDriveThatTellsItsSpaceIsListed) {
  using platform::win32::DriveAnswer;
  struct Case {
    const char* name;
    wchar_t letter;
    DriveAnswer answer;
    bool listed;
  };
  const Case cases[] = {
      {"empty floppy drive", L'A', {DRIVE_REMOVABLE, false, 0, 0}, false},
      {"local disk", L'C', {DRIVE_FIXED, true, 500, 200}, true},
      {"optical drive with a disc", L'D', {DRIVE_CDROM, true, 700, 0}, true},
      {"optical drive without a disc", L'E', {DRIVE_CDROM, false, 0, 0}, false},
      {"empty card reader", L'F', {DRIVE_REMOVABLE, true, 0, 0}, false},
      {"USB stick", L'G', {DRIVE_REMOVABLE, true, 64, 32}, true},
      {"RAM disk", L'R', {DRIVE_RAMDISK, true, 16, 15}, true},
      {"network drive", L'N', {DRIVE_REMOTE, true, 4000, 1000}, true},
      {"unreachable network drive", L'O', {DRIVE_REMOTE, false, 0, 0}, false},
      {"drive of an unknown kind", L'U', {DRIVE_UNKNOWN, true, 8, 8}, true},
      {"letter naming no volume", L'Q', {DRIVE_NO_ROOT_DIR, false, 0, 0}, false},
  };
  uint32_t letters = 0;
  std::map<std::wstring, DriveAnswer> answers;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(platform::win32::is_listed_drive(c.answer), c.listed);
    letters |= 1u << (c.letter - L'A');
    answers[std::wstring{c.letter, L':', L'\\'}] = c.answer;
  }
  std::vector<std::wstring> asked;
  auto drives = platform::win32::drives_of(letters | (1u << 25), [&](const std::wstring& root) {
    asked.push_back(root);
    auto it = answers.find(root);
    return it == answers.end() ? DriveAnswer{DRIVE_FIXED, true, 1, 1} : it->second;
  });
  std::vector<std::string> roots;
  for (const auto& d : drives) roots.push_back(d.root);
  EXPECT_EQ(roots, (std::vector<std::string>{"C:\\", "D:\\", "G:\\", "N:\\", "R:\\", "U:\\", "Z:\\"}));
  EXPECT_EQ(asked.size(), std::size(cases) + 1) << "each letter once, no other";
  ASSERT_EQ(drives.size(), 7u);
  EXPECT_EQ(drives[3].total_bytes, 4000u);
  EXPECT_EQ(drives[3].free_bytes, 1000u);
}

TEST(RenameNoReplace, NeverReplacesAndMovesToAFreeName) {
  WinTempTree t;
  fs::path a = t.file("a.txt", "A");
  fs::path b = t.file("b.txt", "B");
  fs::path folder = t.dir("folder");

  for (const fs::path& taken : {b, folder}) {
    auto r = platform::rename_no_replace(a, taken);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().code, EEXIST);
  }
  EXPECT_EQ(read_all(a), "A");
  EXPECT_EQ(read_all(b), "B");

  fs::path moved = t.root() / path_from_utf8(E_ACUTE + ".txt");
  ASSERT_TRUE(platform::rename_no_replace(a, moved).has_value());
  EXPECT_FALSE(fs::exists(a));
  EXPECT_EQ(read_all(moved), "A");

  auto missing = platform::rename_no_replace(t.root() / "gone", t.root() / "x");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().code, ENOENT);
}

TEST(CopyTree, CopiesFilesAndFoldersWithoutReplacing) {
  WinTempTree t;
  fs::path src = t.dir("src");
  t.file("src/top.txt", "top");
  t.file(path_from_utf8("src/" + CJK + "/inner.txt"), "inner");
  t.dir("src/empty");
  fs::path existing = t.file("existing.txt", "keep");

  auto over = platform::copy_tree(src / "top.txt", existing);
  ASSERT_FALSE(over.has_value());
  EXPECT_EQ(over.error().code, EEXIST);
  EXPECT_EQ(read_all(existing), "keep");

  auto onto_folder = platform::copy_tree(src, t.dir("taken"));
  ASSERT_FALSE(onto_folder.has_value());
  EXPECT_EQ(onto_folder.error().code, EEXIST);
  EXPECT_TRUE(fs::exists(t.root() / "taken"));

  fs::path copy = t.root() / "copy";
  ASSERT_TRUE(platform::copy_tree(src, copy).has_value());
  EXPECT_EQ(read_all(copy / "top.txt"), "top");
  EXPECT_EQ(read_all(copy / path_from_utf8(CJK) / "inner.txt"), "inner");
  EXPECT_TRUE(fs::is_directory(copy / "empty"));
  EXPECT_EQ(read_all(src / "top.txt"), "top");
  EXPECT_EQ(fs::last_write_time(copy / "top.txt"), fs::last_write_time(src / "top.txt"));

  auto missing = platform::copy_tree(t.root() / "gone", t.root() / "copy2");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().code, ENOENT);
  EXPECT_FALSE(fs::exists(t.root() / "copy2"));
}

TEST(Identity, TheSystemAnswersEveryQuestion) {
  std::string guid = platform::machine_guid();
  EXPECT_EQ(guid.size(), 36u) << guid;
  EXPECT_TRUE(platform::system_volume_serial().has_value());
  auto computer = platform::computer_name();
  ASSERT_TRUE(computer.has_value());
  EXPECT_FALSE(computer->empty());
  auto user = platform::user_name();
  ASSERT_TRUE(user.has_value());
  EXPECT_FALSE(user->empty());
  EXPECT_EQ(user->find('\0'), std::string::npos);
}

TEST(TimeZone, OffsetsAgreeWithTheSystemZone) {
  TIME_ZONE_INFORMATION tzi{};
  ASSERT_NE(::GetTimeZoneInformation(&tzi), TIME_ZONE_ID_INVALID);
  EXPECT_EQ(platform::time_zone_standard_bias_minutes(), tzi.Bias + tzi.StandardBias);
  EXPECT_EQ(platform::standard_utc_offset_seconds(), -(tzi.Bias + tzi.StandardBias) * 60);
  // Mid-January and mid-July: one of them is standard time wherever the zone is.
  const int64_t january = 1705320000;  // 2024-01-15 12:00 UTC
  const int64_t july = 1721044800;     // 2024-07-15 12:00 UTC
  int64_t standard = platform::standard_utc_offset_seconds();
  int64_t summer = -(tzi.Bias + tzi.DaylightBias) * 60;
  for (int64_t t : {january, july}) {
    int64_t offset = platform::local_utc_offset_seconds(t);
    EXPECT_TRUE(offset == standard || offset == summer) << t << ": " << offset;
  }
  if (tzi.DaylightDate.wMonth == 0) {
    EXPECT_EQ(platform::local_utc_offset_seconds(january), standard);
    EXPECT_EQ(platform::local_utc_offset_seconds(july), standard);
  }
}

TEST(RunKey, WritesReadsBackAndDeletesTheValue) {
  const std::string key = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
  const std::string name = "ZorvilaneTest";
  std::wstring text = L"\"C:\\Program Files\\Z\u00E9\\zorvilane.exe\" --minimized";
  std::vector<uint8_t> data(reinterpret_cast<const uint8_t*>(text.c_str()),
                            reinterpret_cast<const uint8_t*>(text.c_str() + text.size() + 1));
  ASSERT_TRUE(platform::win32::write_user_string(key, name, data).has_value());
  auto back = platform::win32::read_user_value(key, name);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(*back, data);
  ASSERT_TRUE(platform::win32::delete_user_value(key, name).has_value());
  EXPECT_FALSE(platform::win32::read_user_value(key, name).has_value());
  // Deleting what is not there is no error.
  EXPECT_TRUE(platform::win32::delete_user_value(key, name).has_value());

  // A key that is missing is not made by a write.
  (void)::RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\ZorvilaneTestMissingKey");  // left by an older build
  const std::string missing = "Software\\ZorvilaneTestMissingKey";
  EXPECT_FALSE(platform::win32::write_user_string(missing, name, data).has_value());
  HKEY handle = nullptr;
  EXPECT_EQ(::RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\ZorvilaneTestMissingKey", 0, KEY_READ, &handle),
            ERROR_FILE_NOT_FOUND);
}

TEST(Process, ExecutablePathThreadsAndEnvironment) {
  auto exe = platform::executable_path();
  ASSERT_TRUE(exe.has_value());
  EXPECT_EQ(exe->filename(), fs::path(L"platform_windows_test.exe"));
  EXPECT_TRUE(fs::exists(*exe));

  std::promise<int> ran;
  auto done = ran.get_future();
  ASSERT_TRUE(platform::start_detached_thread([&ran] { ran.set_value(7); }, 1 << 20));
  ASSERT_EQ(done.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  EXPECT_EQ(done.get(), 7);

  ASSERT_TRUE(::SetEnvironmentVariableW(L"ZORVILANE_TEST_VAR", L"Z\u00E9"));
  EXPECT_EQ(platform::get_env("ZORVILANE_TEST_VAR"), "Z" + E_ACUTE);
  EXPECT_FALSE(platform::get_env("ZORVILANE_TEST_UNSET_VAR").has_value());
  EXPECT_FALSE(platform::home_dir().empty());
}

TEST(CaseMap, UnicodeLettersChangeCase) {
  EXPECT_EQ(platform::lower_code_point('A'), uint32_t('a'));
  EXPECT_EQ(platform::lower_code_point(0xC9), 0xE9u);    // É -> é
  EXPECT_EQ(platform::upper_code_point(0x3B1), 0x391u);  // α -> Α
  EXPECT_EQ(platform::lower_code_point(0x10400), 0x10428u);  // Deseret, outside the BMP
  EXPECT_EQ(platform::lower_code_point(0x6587), 0x6587u);    // no case
}

TEST(ListEntries, KindsSizesAndRefusals) {
  WinTempTree t;
  t.file("f.bin", std::string(300, 'x'));
  t.file(path_from_utf8(E_ACUTE + ".txt"), "");
  t.dir("sub");
  std::map<std::string, platform::FsEntry> seen;
  auto listed = platform::list_entries(t.root(), [&](const platform::FsEntry& e) {
    auto copy = e;
    copy.name = {};
    seen[std::string(e.name)] = copy;
  });
  ASSERT_TRUE(listed.has_value());
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen["f.bin"].kind, platform::FsKind::File);
  EXPECT_EQ(seen["f.bin"].size, 300u);
  EXPECT_TRUE(seen["f.bin"].modified.has_value());
  // No owner unless asked for: reading one opens the entry.
  EXPECT_FALSE(seen["f.bin"].owner.has_value());
  EXPECT_FALSE(seen["sub"].owner.has_value());
  EXPECT_EQ(seen[E_ACUTE + ".txt"].kind, platform::FsKind::File);
  EXPECT_EQ(seen["sub"].kind, platform::FsKind::Folder);
  EXPECT_EQ(seen["sub"].size, 0u);

  struct Case {
    fs::path dir;
    int err;
  };
  for (const Case& c : {Case{t.root() / "f.bin", ENOTDIR}, Case{t.root() / "missing", ENOENT}}) {
    SCOPED_TRACE(c.dir.string());
    int visits = 0;
    auto r = platform::list_entries(c.dir, [&](const platform::FsEntry&) { ++visits; });
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().code, c.err);
    EXPECT_EQ(visits, 0);
  }
}

TEST(StatPath, FilesFoldersAndMissingItems) {
  WinTempTree t;
  fs::path f = t.file("f.txt", "12345");
  for (bool follow : {false, true}) {
    auto file = platform::stat_path(f, follow);
    ASSERT_TRUE(file.has_value());
    EXPECT_EQ(file->kind, platform::FsKind::File);
    EXPECT_EQ(file->size, 5u);
    auto folder = platform::stat_path(t.root(), follow);
    ASSERT_TRUE(folder.has_value());
    EXPECT_EQ(folder->kind, platform::FsKind::Folder);
    EXPECT_EQ(folder->size, 0u);
    EXPECT_EQ(folder->device, file->device);
  }
  auto missing = platform::stat_path(t.root() / "missing", false);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().code, ENOENT);
}

TEST(ReadRegularFile, WholeFilesWithinTheBoundOnly) {
  WinTempTree t;
  fs::path f = t.file(path_from_utf8(E_ACUTE + ".bin"), std::string("a\0b", 3));
  auto bytes = platform::read_regular_file(f, 3);
  ASSERT_TRUE(bytes.has_value());
  EXPECT_EQ(*bytes, (std::vector<uint8_t>{'a', 0, 'b'}));
  struct Case {
    fs::path path;
    uint64_t max;
    int err;
  };
  for (const Case& c : {Case{f, 2, EFBIG}, Case{t.root(), 100, EINVAL},
                        Case{t.root() / "missing", 100, ENOENT}}) {
    SCOPED_TRACE(c.path.string());
    auto r = platform::read_regular_file(c.path, c.max);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().code, c.err);
  }
  // A head is read from a file of any size, with the same refusals otherwise.
  EXPECT_EQ(platform::read_regular_file_head(f, 2), (std::vector<uint8_t>{'a', 0}));
  EXPECT_EQ(platform::read_regular_file_head(f, 100), (std::vector<uint8_t>{'a', 0, 'b'}));
  EXPECT_EQ(platform::read_regular_file_head(t.root(), 100).error().code, EINVAL);
  EXPECT_EQ(platform::read_regular_file_head(t.root() / "missing", 100).error().code, ENOENT);
}

TEST(MountOf, TheVolumeHoldingAnItem) {
  WinTempTree t;
  fs::path f = t.file("f.txt", "x");
  auto mount = platform::mount_of(f);
  ASSERT_TRUE(mount.has_value());
  EXPECT_EQ(mount->mount_point, f.root_path());
  EXPECT_FALSE(mount->fs_type.empty());
  EXPECT_FALSE(mount->read_only);
}

namespace {

// The system's own text for a code, straight from its message table, without the line break.
std::string system_text(DWORD code) {
  wchar_t buffer[1024] = {};
  DWORD n = ::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                             buffer, static_cast<DWORD>(std::size(buffer)), nullptr);
  std::wstring text(buffer, n);
  while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ')) text.pop_back();
  return platform::win32::utf8_from_wide(text);
}

}  // namespace

// Errors read as Windows writes them: the system's message and its own code, never the POSIX
// words and numbers the layer compares by. An HRESULT is written in hexadecimal.
TEST(FsErrorText, TheSystemsMessageWithItsOwnCode) {
  struct Case {
    std::string_view name;
    platform::FsError error;
    std::string shown;
    int code;  // what callers compare
  };
  const Case cases[] = {
      {"a failure the layer found", platform::FsError{EEXIST}, system_text(ERROR_FILE_EXISTS) + " (os error 80)",
       EEXIST},
      {"a call's own error", platform::win32::fs_error(ERROR_SHARING_VIOLATION),
       system_text(ERROR_SHARING_VIOLATION) + " (os error 32)", EBUSY},
      {"an HRESULT", platform::FsError{EIO, false, 0x80004005}, platform::win32::system_message(0x80004005) +
       " (os error 0x80004005)", EIO},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.error.message(), c.shown);
    EXPECT_EQ(c.error.code, c.code);
  }
  EXPECT_FALSE(system_text(ERROR_FILE_EXISTS).empty());
  EXPECT_EQ(platform::win32::system_message(ERROR_FILE_EXISTS), system_text(ERROR_FILE_EXISTS));
  EXPECT_EQ(platform::win32::system_message(platform::win32::hresult_from_win32(ERROR_ACCESS_DENIED)),
            system_text(ERROR_ACCESS_DENIED))
      << "a wrapped Win32 error reads as the error itself";
  EXPECT_NE(platform::mount_point_error().message().find("mount point"), std::string::npos);
}

// SHFileOperationW answers with Win32 errors and with results of its own whose numbers are
// Win32 errors of other meanings: each reads as what it means, with its own number.
TEST(FsErrorText, TheShellsResultsReadAsTheShellMeansThem) {
  struct Case {
    uint32_t result;
    std::string shown;
    int code;
  };
  const Case cases[] = {
      {ERROR_ACCESS_DENIED, system_text(ERROR_ACCESS_DENIED) + " (os error 5)", EACCES},
      {ERROR_SHARING_VIOLATION, system_text(ERROR_SHARING_VIOLATION) + " (os error 32)", EBUSY},
      {0x71, "The source and the destination are the same file (os error 0x71)", EIO},
      {0x7C, "The source or destination path is not valid (os error 0x7C)", EIO},
      {0x402, "An unknown error occurred, most likely a source or destination path that is not valid (os error 0x402)", EIO},
      {0x10000, "An unspecified error occurred at the destination (os error 0x10000)", EIO},
      {0x75, system_text(ERROR_CANCELLED) + " (os error 1223)", ECANCELED},
      // Windows' own codes inside the shell's range read as Windows gives them.
      {ERROR_INVALID_NAME, system_text(ERROR_INVALID_NAME) + " (os error 123)", EINVAL},
      {0x77, system_text(0x77) + " (os error 119)", EIO},
      {0x7F, system_text(0x7F) + " (os error 127)", EIO},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.result);
    platform::FsError error = platform::win32::shell_operation_error(c.result);
    EXPECT_EQ(error.message(), c.shown);
    EXPECT_EQ(error.code, c.code);
  }
}

// A paste onto a name that is taken says so in Windows' words.
TEST(FsErrorText, AConflictingPasteIsToldInWindowsWords) {
  WinTempTree t;
  const fs::path source = t.file("from/a.txt", "new");
  t.file("to/a.txt", "old");
  FileOpResult r = paste_items(*system_file_ops(), {source}, t.root() / "to", false, Language::English);
  ASSERT_FALSE(r.success);
  EXPECT_EQ(r.text, isolate_path_names(display_path(t.root() / "to" / "a.txt")) + ": " + system_text(ERROR_FILE_EXISTS) +
                        " (os error 80)");
  EXPECT_EQ(r.text.find("os error 17"), std::string::npos);
  EXPECT_EQ(read_all(t.root() / "to" / "a.txt"), "old");
}

// A folder is never pasted into itself, whatever the spelling of the destination: other letter
// case, the "\\?\" form, a short name. Each is refused as the plain spelling is, and nothing
// is made.
TEST(PasteItems, NeverIntoItselfInAnySpelling) {
  WinTempTree t;
  const fs::path a = t.dir(L"loop\\A");
  const fs::path sub = t.dir(L"loop\\A\\Subfolder with a long name");
  t.file(L"loop\\A\\f.txt", "data");
  const FileSystemOps& ops = *system_file_ops();
  const FileOpResult refused = paste_items(ops, {a}, sub, false, Language::English);
  EXPECT_FALSE(refused.success);
  EXPECT_EQ(refused.text, isolate_path_names(display_path(a)) + ": " + system_text(ERROR_INVALID_PARAMETER) +
                              " (os error 87)");
  std::wstring upper = sub.native();
  std::transform(upper.begin(), upper.end(), upper.begin(), [](wchar_t c) { return c < 128 ? ::towupper(c) : c; });
  std::vector<std::pair<std::string, fs::path>> spellings = {
      {"other letter case", upper},
      {"the extended-length form", L"\\\\?\\" + fs::absolute(sub).native()},
      {"the folder itself, other case", t.root() / L"LOOP" / L"a"},
  };
  wchar_t short_name[MAX_PATH];
  DWORD n = ::GetShortPathNameW(sub.c_str(), short_name, MAX_PATH);
  if (n > 0 && n < MAX_PATH && fs::path(short_name).filename() != sub.filename()) {
    spellings.push_back({"its short name", short_name});
  }
  for (bool move : {false, true}) {
    for (const auto& [name, dest] : spellings) {
      SCOPED_TRACE(name + (move ? " (move)" : " (copy)"));
      const FileOpResult r = paste_items(ops, {a}, dest, move, Language::English);
      EXPECT_FALSE(r.success);
      EXPECT_EQ(r.text, refused.text);
      EXPECT_TRUE(fs::is_empty(sub)) << "nothing was made";
      EXPECT_EQ(read_all(a / L"f.txt"), "data");
    }
  }
  auto copied = platform::copy_tree(a, fs::path(upper) / L"A");
  ASSERT_FALSE(copied.has_value());
  EXPECT_EQ(copied.error().code, EINVAL);
  EXPECT_TRUE(fs::is_empty(sub));
}

// Deep trees, built relative to open folders: a comb (every level holds an empty folder beside
// the one that goes on) too deep for a copy that calls itself per level on a small stack (Wine
// makes each level of a path cost more, so it stays at a few hundred), and a chain of long
// names whose paths grow beyond what the system reaches. The copy either completes or fails
// with the system's error and removes everything it made.
TEST(CopyTree, DeepTreesAreCopiedOrLeaveNothing) {
  struct Case {
    const char* name;
    int levels;
    std::string folder;  // each level's folder
    bool comb;
  };
  const Case cases[] = {
      {"a comb of two hundred levels", 200, "d", true},
      {"a chain of long names beyond the path limit", 40, std::string(200, 'n'), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempTree t;
    {
      OpenFolder folder(t.dir("tree"));
      for (int level = 0; level < c.levels; ++level) {
        if (c.comb) folder.make_folder("e");
        folder = folder.make_folder(c.folder);
      }
      folder.make_file("f", 1);
    }
    // Owned by the thread too: a copy that overran the wait must not outlive what it uses.
    auto done = std::make_shared<std::promise<std::expected<void, platform::FsError>>>();
    auto result = done->get_future();
    const fs::path source = t.root() / "tree";
    const fs::path target = t.root() / "copy";
    ASSERT_TRUE(spawn_detached([done, source, target] { done->set_value(platform::copy_tree(source, target)); },
                               128u << 10));
    ASSERT_EQ(result.wait_for(std::chrono::minutes(5)), std::future_status::ready);
    auto copied = result.get();
    if (!copied.has_value()) {
      EXPECT_FALSE(fs::exists(target)) << copied.error().message();
    }
  }
}

// The no-replace check says "exists" only when its lookup finds an item; any other answer of
// the lookup is passed on as the system gave it, in rename and copy alike.
TEST(RenameNoReplace, AFailedLookupIsToldAsItIs) {
  WinTempTree t;
  fs::path a = t.file("a.txt", "A");
  fs::path src = t.dir("src");
  for (const wchar_t* name : {L"a<b", L"a|b", L"a?b"}) {
    SCOPED_TRACE(platform::win32::utf8_from_wide(name));
    auto renamed = platform::rename_no_replace(a, t.root() / name);
    ASSERT_FALSE(renamed.has_value());
    EXPECT_NE(renamed.error().code, EEXIST);
    EXPECT_EQ(renamed.error().message(), system_text(ERROR_INVALID_NAME) + " (os error 123)");
    auto copied = platform::copy_tree(src, t.root() / name);
    ASSERT_FALSE(copied.has_value());
    EXPECT_EQ(copied.error().message(), system_text(ERROR_INVALID_NAME) + " (os error 123)");
  }
  EXPECT_EQ(read_all(a), "A");
}

// A new name that is the item itself in other letter case gives it that spelling (the item
// found there is the same file, by its identity); the item itself under its own spelling, or a
// second hard link of the file, is still an existing item.
TEST(RenameNoReplace, LetterCaseRenamesTheItemItself) {
  WinTempTree t;
  fs::path foo = t.file("foo.txt", "F");
  fs::path folder = t.dir("folder");
  t.file("folder/inner.txt", "I");
  auto stored = [&] {
    std::set<std::wstring> names;
    for (const auto& e : fs::directory_iterator(t.root())) names.insert(e.path().filename().native());
    return names;
  };

  ASSERT_TRUE(platform::rename_no_replace(foo, t.root() / L"Foo.txt").has_value());
  ASSERT_TRUE(platform::rename_no_replace(folder, t.root() / L"FOLDER").has_value());
  EXPECT_EQ(stored(), (std::set<std::wstring>{L"FOLDER", L"Foo.txt"}));
  EXPECT_EQ(read_all(t.root() / L"Foo.txt"), "F");
  EXPECT_EQ(read_all(t.root() / L"FOLDER" / L"inner.txt"), "I");

  auto onto_itself = platform::rename_no_replace(t.root() / L"Foo.txt", t.root() / L"Foo.txt");
  ASSERT_FALSE(onto_itself.has_value());
  EXPECT_EQ(onto_itself.error().code, EEXIST);

  fs::path link = t.root() / L"link.txt";
  ASSERT_TRUE(::CreateHardLinkW(link.c_str(), (t.root() / L"Foo.txt").c_str(), nullptr));
  auto onto_link = platform::rename_no_replace(t.root() / L"Foo.txt", link);
  ASSERT_FALSE(onto_link.has_value());
  EXPECT_EQ(onto_link.error().code, EEXIST);
  EXPECT_EQ(stored(), (std::set<std::wstring>{L"FOLDER", L"Foo.txt", L"link.txt"}));
}

TEST(QuoteArgument, EveryArgumentComesBackAsItWas) {
  const std::wstring cases[] = {L"",          L"plain",       L"two words", L"tab\there",
                                L"a\"b",      L"\"",          L"C:\\dir\\", L"C:\\my dir\\",
                                L"\\\\\"x\\", L"caf\u00E9 \u6587", L"--minimized"};
  std::wstring line = L"prog.exe";
  for (const auto& c : cases) line += L' ' + platform::win32::quote_argument(c);
  int argc = 0;
  LPWSTR* argv = ::CommandLineToArgvW(line.c_str(), &argc);
  ASSERT_NE(argv, nullptr);
  ASSERT_EQ(argc, static_cast<int>(std::size(cases)) + 1);
  for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(argv[i + 1], cases[i]) << i;
  ::LocalFree(argv);
}

TEST(RunProgram, ExitStatusAndAMissingProgram) {
  auto status = platform::run_program("cmd.exe", {"/c", "exit 3"});
  ASSERT_TRUE(status.has_value()) << status.error();
  EXPECT_EQ(*status, 3);
  auto missing = platform::run_program("zorvilane-no-such-program", {});
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error(), ENOENT);
}

TEST(RemoveTree, WholeTreesReadOnlyFilesAndTheModes) {
  WinTempTree t;
  t.file(path_from_utf8("tree/" + E_ACUTE + "/deep/f.txt"), "1");
  fs::path ro = t.file("tree/read-only.txt", "2");
  ASSERT_TRUE(::SetFileAttributesW(ro.c_str(), FILE_ATTRIBUTE_READONLY));
  t.file("tree/read-only-folder/inside.txt", "3");
  ASSERT_TRUE(::SetFileAttributesW((t.root() / "tree/read-only-folder").c_str(), FILE_ATTRIBUTE_READONLY));
  t.dir("tree/empty");
  ASSERT_TRUE(platform::remove_tree(t.root() / "tree").has_value());
  EXPECT_FALSE(fs::exists(t.root() / "tree"));

  fs::path file = t.file("file.txt", "x");
  fs::path folder = t.dir("folder");
  struct Case {
    fs::path path;
    platform::RemoveMode mode;
    int err;
  };
  for (const Case& c : {Case{file, platform::RemoveMode::FolderOnly, ENOTDIR},
                        Case{folder, platform::RemoveMode::NonFolderOnly, EISDIR},
                        Case{t.root() / "missing", platform::RemoveMode::Any, ENOENT},
                        Case{fs::path(L"C:\\"), platform::RemoveMode::Any, EINVAL},
                        Case{t.root() / "..", platform::RemoveMode::Any, EINVAL}}) {
    SCOPED_TRACE(c.path.string());
    auto r = platform::remove_tree(c.path, c.mode);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().code, c.err);
  }
  EXPECT_TRUE(fs::exists(file));
  EXPECT_TRUE(fs::exists(folder));
  EXPECT_TRUE(platform::remove_tree(file, platform::RemoveMode::NonFolderOnly).has_value());
  // A trailing separator names the folder itself.
  EXPECT_TRUE(platform::remove_tree(folder.native() + L"\\", platform::RemoveMode::FolderOnly).has_value());
  EXPECT_FALSE(fs::exists(file));
  EXPECT_FALSE(fs::exists(folder));
}

TEST(RemoveTree, AnItemInUseStaysAndTheRestGoes) {
  WinTempTree t;
  fs::path busy = t.file("tree/sub/busy.txt", "1");
  t.file("tree/sub/other.txt", "2");
  t.file("tree/top.txt", "3");
  // Open without sharing deletion: the system refuses to delete it while the handle lives.
  HANDLE h = ::CreateFileW(busy.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                           nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  auto r = platform::remove_tree(t.root() / "tree");
  ::CloseHandle(h);
  ASSERT_FALSE(r.has_value());
  EXPECT_NE(r.error().code, 0);
  EXPECT_TRUE(fs::exists(busy));
  EXPECT_FALSE(fs::exists(t.root() / "tree" / "sub" / "other.txt"));
  EXPECT_FALSE(fs::exists(t.root() / "tree" / "top.txt"));
}

TEST(RemoveTree, TreesDeeperThanTheFoldersHeldOpen) {
  // Deeper than the folders the removal keeps open, so that the walk comes back to folders
  // it had closed; a file in use deep down keeps exactly its own chain of folders.
  WinTempTree t;
  fs::path dir = t.root() / L"tree";
  std::vector<fs::path> chain;
  for (int depth = 0; depth < 80; ++depth) {
    dir /= L"d";
    chain.push_back(dir);
    t.file(dir / L"f.txt", "x");
    t.dir(dir / L"empty");
  }
  fs::path busy = chain[59] / L"f.txt";
  HANDLE h = ::CreateFileW(busy.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                           nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  auto kept = platform::remove_tree(t.root() / L"tree");
  ::CloseHandle(h);
  ASSERT_FALSE(kept);
  EXPECT_TRUE(fs::exists(busy));
  EXPECT_FALSE(fs::exists(chain[60]));
  for (int depth : {0, 30, 59}) {
    SCOPED_TRACE(depth);
    EXPECT_TRUE(fs::exists(chain[depth]));
    EXPECT_EQ(fs::exists(chain[depth] / L"f.txt"), depth == 59);
    EXPECT_FALSE(fs::exists(chain[depth] / L"empty"));
  }
  ASSERT_TRUE(platform::remove_tree(t.root() / L"tree"));
  EXPECT_FALSE(fs::exists(t.root() / L"tree"));
}

TEST(Owners, ItemsThisProcessMadeAreTheUsers) {
  WinTempTree t;
  fs::path f = t.file("mine.txt", "x");
  auto st = platform::stat_path(f, false);
  ASSERT_TRUE(st.has_value());
  EXPECT_EQ(st->owner, platform::current_user_id());
  std::map<std::string, uint32_t> owners;
  ASSERT_TRUE(platform::list_entries(t.root(), [&](const platform::FsEntry& e) {
                owners[std::string(e.name)] = e.owner.value_or(UINT32_MAX);
              }, platform::ListOwners::Read).has_value());
  EXPECT_EQ(owners["mine.txt"], platform::current_user_id());
}

TEST(MoveToTrash, FilesAndFoldersGoToTheBinAndRefusalsLeaveThem) {
  auto trash = private_wine_trash();
  if (!trash) GTEST_SKIP() << "the recycle bin is the host's Trash: run through scripts/windows_tests.sh";
  WinTempTree tree;
  std::string unique = std::to_string(::GetCurrentProcessId()) + "-" + CJK;
  fs::path file = tree.file(path_from_utf8("f-" + unique + ".txt"), "abc");
  fs::path folder = tree.dir(path_from_utf8("d-" + unique));
  tree.file(folder / L"inner.txt", "12345");

  for (const fs::path& item : {file, folder}) {
    SCOPED_TRACE(utf8_from_path(item));
    ASSERT_TRUE(platform::move_to_trash(item, platform::default_trash_data_home()));
    EXPECT_FALSE(fs::exists(item));
    EXPECT_TRUE(fs::exists(*trash / L"files" / item.filename()));
    EXPECT_TRUE(fs::exists(*trash / L"info" / (item.filename().native() + L".trashinfo")));
  }
  EXPECT_EQ(read_all(*trash / L"files" / folder.filename() / L"inner.txt"), "12345");

  auto missing = platform::move_to_trash(tree.root() / L"missing", {});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().code, ENOENT);
  // "." and ".." from inside the tree, so that a fault could only reach the tree.
  fs::path inner = tree.dir(L"a\\b");
  fs::path before = fs::current_path();
  fs::current_path(inner);
  for (const char* refused : {"C:\\", "..", ".", "..\\"}) {
    SCOPED_TRACE(refused);
    auto r = platform::move_to_trash(path_from_utf8(refused), {});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().code, EINVAL);
  }
  fs::current_path(before);
  EXPECT_TRUE(fs::exists(inner));

  // Emptying takes the files out of the bin (in this test, so that no other one races it).
  // Wine does not empty recycled folders reliably, so only the file is checked here.
  ASSERT_TRUE(platform::empty_recycle_bin({}));
  EXPECT_FALSE(fs::exists(*trash / L"files" / file.filename()));
}

TEST(EmptyRecycleBin, ABinThatIsNoLongerAFolderIsNotEmptied) {
  // A fault here would empty the bin: only the test run's own one may be at stake.
  if (!private_wine_trash()) GTEST_SKIP() << "the recycle bin is the host's Trash: run through scripts/windows_tests.sh";
  WinTempTree tree;
  fs::path not_a_folder = tree.file("bin", "x");
  auto r = platform::empty_recycle_bin(not_a_folder);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().code, ENOTDIR);
  EXPECT_TRUE(fs::exists(not_a_folder));
}

TEST(FileUri, LocalPathsOfFileUris) {
  struct Case {
    std::string_view uri;
    std::string path;  // UTF-8; empty: refused
  };
  const Case cases[] = {
      {"file:///C:/Users/a%20b/x.txt", "C:\\Users\\a b\\x.txt"},
      {"FILE://localhost/c:/x", "c:\\x"},
      {"file://C:/x/", "C:\\x\\"},
      {"file:///D:/%E6%96%87%E4%BB%B6", "D:\\" + CJK},
      {"file://server/share/a%25b", "\\\\server\\share\\a%b"},
      {"file:///C:/bad%zz%4", "C:\\bad%zz%4"},
      {"file:///usr/share", ""},
      {"https://example.org/x", ""},
      {"file:", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.uri);
    EXPECT_EQ(platform::win32::path_from_file_uri(c.uri), path_from_utf8(c.path));
  }
}

TEST(SingleInstance, ASecondStartAsksTheFirstToShowItsWindow) {
  std::wstring name = L"Local\\Zorvilane_Test_" + std::to_wstring(::GetCurrentProcessId());
  {
    platform::win32::SingleInstance first(name);
    ASSERT_TRUE(first.acquire());
    EXPECT_FALSE(first.wait_show_request(0));

    platform::win32::SingleInstance second(name);
    EXPECT_FALSE(second.acquire());
    EXPECT_FALSE(second.wait_show_request(0));
    EXPECT_TRUE(first.wait_show_request(10'000));
    EXPECT_FALSE(first.wait_show_request(0));  // one request, shown once

    platform::win32::SingleInstance third(name);
    EXPECT_FALSE(third.acquire());
    EXPECT_TRUE(first.wait_show_request(10'000));
  }
  // Once the running instance has ended, the next start runs.
  platform::win32::SingleInstance later(name);
  EXPECT_TRUE(later.acquire());
}

TEST(Toast, AToastThatCannotBeShownIsDropped) {
  // Wine has no toast notification manager: every step after COM fails, and the call must
  // come back without a word. On Windows the same call shows the toast.
  auto notifier = platform::system_notifier();
  ASSERT_TRUE(notifier);
  notifier->notify("Zorvilane \xE6\x89\xAB\xE6\x8F\x8F", "C:\\a&b<c> \xE2\x80\x94 x");
}

// The identity the toasts are shown under is the one the process carries.
TEST(AppIdentity, TheProcessCarriesTheToastsIdentity) {
  EXPECT_EQ(platform::APP_USER_MODEL_ID, "Zorvilane.App");
  platform::set_app_identity();
  PWSTR id = nullptr;
  HRESULT asked = ::GetCurrentProcessExplicitAppUserModelID(&id);
  if (id != nullptr) ::CoTaskMemFree(id);
  if (asked == E_NOTIMPL) GTEST_SKIP() << "the system cannot tell a process's identity (Wine's shell32)";
  EXPECT_EQ(platform::app_identity(), std::string(platform::APP_USER_MODEL_ID));
}

namespace {

// A file type of the current user whose "open" runs the recorder, which writes the item it was
// handed to `record`. Removed again when the test ends. Wine's shell reads the classes of the
// machine only, so there the type is registered in the classes root too.
class RecordingFileType {
 public:
  explicit RecordingFileType(const fs::path& record) {
    std::wstring recorder = platform::win32::wide_from_utf8(ZORVILANE_OPEN_RECORDER);
    std::replace(recorder.begin(), recorder.end(), L'/', L'\\');
    std::wstring command = L"\"" + recorder + L"\" \"" + record.wstring() + L"\" \"%1\"";
    m_ok = register_in(HKEY_CURRENT_USER, L"Software\\Classes\\", command);
    if (running_under_wine()) m_ok = m_ok && register_in(HKEY_CLASSES_ROOT, L"", command);
  }
  ~RecordingFileType() {
    for (const auto& [root, base] : {std::pair{HKEY_CURRENT_USER, L"Software\\Classes\\"}, std::pair{HKEY_CLASSES_ROOT, L""}}) {
      ::RegDeleteTreeW(root, (std::wstring(base) + EXTENSION).c_str());
      ::RegDeleteTreeW(root, (std::wstring(base) + TYPE).c_str());
    }
  }
  bool ok() const { return m_ok; }

 private:
  static constexpr const wchar_t* EXTENSION = L".zvtest";
  static constexpr const wchar_t* TYPE = L"Zorvilane.TestOpen";

  static bool register_in(HKEY root, const std::wstring& base, const std::wstring& command) {
    return set(root, base + EXTENSION, TYPE) && set(root, base + TYPE + L"\\shell\\open\\command", command);
  }
  static bool set(HKEY root, const std::wstring& key, const std::wstring& value) {
    auto bytes = static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t));
    return ::RegSetKeyValueW(root, key.c_str(), nullptr, REG_SZ, value.c_str(), bytes) == ERROR_SUCCESS;
  }
  bool m_ok = false;
};

// Waits (bounded) for the file the recorder renames into place, and for something in it: a
// record that is there may still refuse a reader for a moment under load.
std::optional<std::string> wait_for_record(const fs::path& record) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  std::optional<std::string> got;
  while (std::chrono::steady_clock::now() < deadline) {
    std::ifstream in(record, std::ios::binary);
    if (in.is_open()) got = std::string(std::istreambuf_iterator<char>(in), {});
    if (got && !got->empty()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return got;
}

}  // namespace

// The shell gets the path of an item with a name in another script, not a URL whose escapes
// it would have to decode.
TEST(OpenPath, TheDefaultProgramGetsThePathItself) {
  WinTempTree t;
  const fs::path record = t.root() / L"record.txt";
  RecordingFileType type(record);
  ASSERT_TRUE(type.ok());
  // "報告書テスト é文件.zvtest"
  const std::string name = "\xE5\xA0\xB1\xE5\x91\x8A\xE6\x9B\xB8\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88 " + E_ACUTE +
                           CJK + ".zvtest";
  const fs::path item = t.file(path_from_utf8(name), "x");
  auto opened = platform::open_path(item);
  ASSERT_TRUE(opened) << opened.error();
  auto got = wait_for_record(record);
  ASSERT_TRUE(got) << "the recorder never ran";
  EXPECT_EQ(*got, utf8_from_path(item)) << "the shell ran: " << read_all(fs::path(record) += L".cmdline");
}

namespace {

// A tree with the host's links that Windows calls see as plain folders and files, as in every
// Wine prefix: "del" holds a file and "lnk", a link to "data\victim" outside it; "a\sub\link"
// leads back to "a"; "flink" leads to the file "data\victim\v.txt". The links are taken away
// again before the tree, whose removal would follow them.
class HostLinkTree {
 public:
  HostLinkTree() {
    m_tree.file("del/x.txt", "12");
    m_tree.file("data/victim/v.txt", std::string(1000, 'v'));
    m_tree.file("data/victim/deeper/w.txt", std::string(300, 'w'));
    m_tree.file("a/f.bin", std::string(50, 'f'));
    m_tree.dir("a/sub");
    m_made = make_host_link(link(), victim()) && make_host_link(loop(), m_tree.root() / "a") &&
             make_host_link(file_link(), victim() / "v.txt");
  }
  ~HostLinkTree() {
    remove_host_link(link());
    remove_host_link(loop());
    remove_host_link(file_link());
  }
  bool made() const { return m_made; }
  fs::path root() const { return m_tree.root(); }
  fs::path del() const { return m_tree.root() / "del"; }
  fs::path link() const { return del() / "lnk"; }
  fs::path file_link() const { return m_tree.root() / "flink"; }
  fs::path victim() const { return m_tree.root() / "data" / "victim"; }
  fs::path loop() const { return m_tree.root() / "a" / "sub" / "link"; }
  // The link's target with everything in it, as it was made.
  void expect_victim_intact() const {
    EXPECT_EQ(read_all(victim() / "v.txt"), std::string(1000, 'v'));
    EXPECT_EQ(read_all(victim() / "deeper" / "w.txt"), std::string(300, 'w'));
  }

 private:
  WinTempTree m_tree;
  bool m_made = false;
};

#define REQUIRE_HOST_LINKS(tree)                                                        \
  do {                                                                                \
    if (!running_under_wine()) GTEST_SKIP() << "the host's links exist only under Wine"; \
    ASSERT_TRUE((tree).made());                                                       \
  } while (false)

// Scans `dir` to its end (bounded: a walk that would not end fails the test instead).
DirNode scan_to_end(const fs::path& dir, uint32_t& skipped) {
  auto [tx, rx] = make_channel<ScanEvent>();
  std::atomic<uint32_t> skipped_count{0};
  std::atomic<uint32_t> first_error{0};
  auto cancel = std::make_shared<std::atomic<bool>>(false);
  ScanContext ctx;
  ctx.events = tx;
  ctx.skipped = &skipped_count;
  ctx.first_error = &first_error;
  ctx.cancel = cancel.get();
  auto walk = std::async(std::launch::async, [&] { return scan_directory(dir, ctx); });
  if (walk.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
    cancel->store(true);
    ADD_FAILURE() << "the scan did not end";
  }
  DirNode root = walk.get();
  skipped = skipped_count.load();
  return root;
}

}  // namespace

TEST(HostLinks, TheScanAndTheMeasureNeverEnterThem) {
  HostLinkTree t;
  REQUIRE_HOST_LINKS(t);
  struct Case {
    std::string_view name;
    fs::path dir;
    uint64_t bytes;
    uint64_t folders;
  };
  const Case cases[] = {{"a link out of the folder", t.del(), 2, 0},
                        {"a link to an ancestor", t.root() / "a", 50, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    uint32_t skipped = 0;
    DirNode root = scan_to_end(c.dir, skipped);
    EXPECT_EQ(root.total_size, c.bytes);
    EXPECT_EQ(root.file_count, 1u);
    EXPECT_EQ(root.dir_count, c.folders);
    EXPECT_EQ(skipped, 0u);
    platform::TreeMeasure measure = platform::measure_tree(c.dir);
    EXPECT_EQ(measure.size, c.bytes);
  }
  // Opened below its folder, the link is told as the link it is.
  auto del = platform::open_directory(nullptr, utf8_from_path(t.del()));
  ASSERT_TRUE(del.has_value());
  auto through = platform::open_directory(&*del, "lnk");
  ASSERT_FALSE(through.has_value());
  EXPECT_EQ(through.error(), platform::HR_FOLDER_LINK);
  // Several names at once, with a link on the way that leads somewhere holding the rest.
  auto root = platform::open_directory(nullptr, utf8_from_path(t.root()));
  ASSERT_TRUE(root.has_value());
  EXPECT_TRUE(platform::open_directory(&*root, "a/sub").has_value());
  for (const char* way : {"del/lnk/deeper", "a/sub/link/sub"}) {
    SCOPED_TRACE(way);
    auto below = platform::open_directory(&*root, way);
    ASSERT_FALSE(below.has_value());
    EXPECT_EQ(below.error(), platform::HR_FOLDER_LINK);
  }
  std::map<std::string, platform::FsKind> kinds;
  ASSERT_TRUE(platform::list_entries(t.del(), [&](const platform::FsEntry& e) {
    kinds[std::string(e.name)] = e.kind;
  }));
  EXPECT_EQ(kinds, (std::map<std::string, platform::FsKind>{{"lnk", platform::FsKind::Link},
                                                             {"x.txt", platform::FsKind::File}}));
  // Named itself, as a folder the user chose, it is the folder it leads to; what lies below is
  // checked as ever.
  std::set<std::string> below_link;
  ASSERT_TRUE(platform::list_entries(t.link(), [&](const platform::FsEntry& e) {
    below_link.insert(std::string(e.name));
  }));
  EXPECT_EQ(below_link, (std::set<std::string>{"deeper", "v.txt"}));
}

TEST(HostLinks, RemovingAFolderNeverReachesWhatItsLinksLeadTo) {
  HostLinkTree t;
  REQUIRE_HOST_LINKS(t);
  // Under Wine no call removes such a link as itself (each one reaches the target): the link
  // stays, told as a link, and so does its folder; everything else goes.
  auto removed = platform::remove_tree(t.del());
  ASSERT_FALSE(removed.has_value());
  EXPECT_EQ(removed.error().code, ELOOP);
  EXPECT_FALSE(fs::exists(t.del() / "x.txt"));
  EXPECT_TRUE(fs::exists(t.link()));
  t.expect_victim_intact();

  // The error names the link that stayed, which nothing else would tell the user.
  EXPECT_NE(removed.error().message().find(isolate_path_names(display_path(t.link()))), std::string::npos)
      << removed.error().message();

  auto link_itself = platform::remove_tree(t.link());
  ASSERT_FALSE(link_itself.has_value());
  EXPECT_EQ(link_itself.error().code, ELOOP);
  t.expect_victim_intact();
}

// A refused host link is told as a link by what it leads to, never in the system's words for
// ELOOP ("The filename cannot be resolved"); a link left inside a removed folder is named with
// its kind, and one whose target is gone is named and counted too, not passed over.
TEST(HostLinks, RefusalsSayWhatKindOfLinkItIs) {
  HostLinkTree t;
  REQUIRE_HOST_LINKS(t);
  // A link whose target is removed once it is made. Wine lists no such link, nor finds it by
  // its name: there it is left out of what is checked, as nothing can see it.
  const fs::path dangling = t.del() / "gone";
  const fs::path soon_gone = t.root() / "soon_gone.txt";
  std::ofstream(soon_gone, std::ios::binary) << "g";
  ASSERT_TRUE(make_host_link(dangling, soon_gone));
  ASSERT_TRUE(fs::remove(soon_gone));
  WIN32_FIND_DATAW found;
  HANDLE find = ::FindFirstFileExW(dangling.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
  const bool dangling_seen = find != INVALID_HANDLE_VALUE;
  if (dangling_seen) ::FindClose(find);
  struct Case {
    std::string_view name;
    std::expected<void, platform::FsError> result;
    platform::LinkKind kind;
  };
  std::vector<Case> cases = {
      {"delete of a link to a file", platform::remove_tree(t.file_link()), platform::LinkKind::ToFile},
      {"rename of a link to a file", platform::rename_no_replace(t.file_link(), t.root() / "renamed"),
       platform::LinkKind::ToFile},
      {"delete of a link to a folder", platform::remove_tree(t.link()), platform::LinkKind::ToFolder},
  };
  if (dangling_seen) {
    cases.push_back({"delete of a link to nothing", platform::remove_tree(dangling), platform::LinkKind::Dangling});
  }
  const UiTexts& english = ui_texts(Language::English);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.result.has_value());
    EXPECT_EQ(c.result.error().code, ELOOP);
    EXPECT_EQ(c.result.error().link, c.kind);
    EXPECT_EQ(c.result.error().message().find("os error 1921"), std::string::npos) << c.result.error().message();
  }
  EXPECT_EQ(platform::remove_tree(t.file_link()).error().message(), english.link_to_file_refused);

  auto removed = platform::remove_tree(t.del());
  remove_host_link(dangling);
  ASSERT_FALSE(removed.has_value());
  std::map<std::string, platform::LinkKind> left;
  for (const auto& link : removed.error().links_left) left[utf8_from_path(link.path.filename())] = link.kind;
  std::map<std::string, platform::LinkKind> expected_left{{"lnk", platform::LinkKind::ToFolder}};
  if (dangling_seen) expected_left["gone"] = platform::LinkKind::Dangling;
  EXPECT_EQ(left, expected_left);
  EXPECT_EQ(removed.error().links_left_count, expected_left.size());
  const std::string said = removed.error().message();
  EXPECT_NE(said.find(isolate_path_names(display_path(t.link())) + " (" + std::string(english.link_kind_folder) + ")"),
            std::string::npos) << said;
  if (dangling_seen) {
    EXPECT_NE(said.find(isolate_path_names(display_path(dangling)) + " (" + std::string(english.link_kind_dangling) + ")"),
              std::string::npos) << said;
  }
  EXPECT_EQ(said.find("os error"), std::string::npos) << said;
  t.expect_victim_intact();
}

TEST(HostLinks, CopyingOrMovingNeverTakesWhatTheyLeadTo) {
  HostLinkTree t;
  REQUIRE_HOST_LINKS(t);
  auto copied = platform::copy_tree(t.del(), t.root() / "copy");
  ASSERT_FALSE(copied.has_value());
  // Refused as the link it is, named, rather than as a mounted folder.
  EXPECT_EQ(copied.error().code, ELOOP);
  EXPECT_NE(copied.error().message().find(isolate_path_names(display_path(t.link()))), std::string::npos)
      << copied.error().message();
  EXPECT_FALSE(fs::exists(t.root() / "copy"));
  auto moved = platform::rename_no_replace(t.link(), t.root() / "moved");
  ASSERT_FALSE(moved.has_value());
  EXPECT_EQ(moved.error().code, ELOOP);
  EXPECT_FALSE(fs::exists(t.root() / "moved"));
  t.expect_victim_intact();
}

// X scanned and X\A\B picked; A then renamed away and a host link to another folder put at its
// name (under Wine a plain folder to every call). Each action on B reached from X refuses it,
// naming A, and the other folder's B stays.
TEST(HostLinks, AFolderOnTheWayToASelectedItemIsNeverFollowed) {
  TempTree t;
  t.file("X/A/B/inside.txt", 5);
  t.file("precious/B/keep.txt", 7);
  const fs::path root = t.root() / "X";
  const fs::path item = root / "A" / "B";
  fs::rename(root / "A", root / "A.old");
  if (!make_host_link(root / "A", t.root() / "precious")) GTEST_SKIP() << "no host link could be made here";
  struct Case {
    std::string_view name;
    std::function<std::expected<void, platform::FsError>()> act;
  };
  const Case cases[] = {
      {"remove_tree", [&] { return platform::remove_tree(item, platform::RemoveMode::Any, root); }},
      {"rename_no_replace", [&] { return platform::rename_no_replace(item, item.parent_path() / "C", root); }},
      {"copy_tree source", [&] { return platform::copy_tree(item, t.root() / "copy", platform::TransferKind::Copy, {}, root); }},
      {"move_to_trash", [&] { return platform::move_to_trash(item, {}, root); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = c.act();
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().code, ELOOP);
    EXPECT_NE(r.error().message().find(isolate_path_names(display_path(root / "A"))), std::string::npos)
        << r.error().message();
    EXPECT_TRUE(fs::exists(t.root() / "precious" / "B" / "keep.txt"));
    EXPECT_FALSE(fs::exists(t.root() / "precious" / "C"));
    EXPECT_FALSE(fs::exists(t.root() / "copy"));
  }
  EXPECT_TRUE(fs::exists(root / "A.old" / "B" / "inside.txt"));
  remove_host_link(root / "A");
  // The way as it was: each action is taken.
  fs::rename(root / "A.old", root / "A");
  EXPECT_TRUE(platform::copy_tree(item, t.root() / "copy", platform::TransferKind::Copy, {}, root));
  EXPECT_TRUE(platform::rename_no_replace(item, item.parent_path() / "C", root));
  EXPECT_TRUE(platform::remove_tree(item.parent_path() / "C", platform::RemoveMode::Any, root));
  EXPECT_TRUE(fs::exists(t.root() / "copy" / "inside.txt"));
  EXPECT_FALSE(fs::exists(root / "A" / "C"));
}

TEST(HostLinks, RecyclingAFolderLeavesWhatItsLinksLeadTo) {
  auto trash = private_wine_trash();
  if (!trash) GTEST_SKIP() << "the recycle bin is the host's Trash: run through scripts/windows_tests.sh";
  HostLinkTree t;
  REQUIRE_HOST_LINKS(t);
  fs::path folder = t.root() / ("del-" + std::to_string(::GetCurrentProcessId()));
  ASSERT_TRUE(platform::rename_no_replace(t.del(), folder));
  auto recycled = platform::move_to_trash(folder, platform::default_trash_data_home());
  t.expect_victim_intact();
  if (recycled) {
    remove_host_link(*trash / L"files" / folder.filename() / L"lnk");
  } else {
    remove_host_link(folder / L"lnk");
  }
}

// Wine's shell recycles a host link by moving what it leads to into the bin, and leaves the
// link: the link itself is refused, and both stay where they are.
TEST(HostLinks, RecyclingOneIsRefusedAndLeavesWhatItLeadsTo) {
  if (!private_wine_trash()) GTEST_SKIP() << "the recycle bin is the host's Trash: run through scripts/windows_tests.sh";
  HostLinkTree t;
  REQUIRE_HOST_LINKS(t);
  for (const fs::path& link : {t.link(), t.file_link()}) {
    SCOPED_TRACE(utf8_from_path(link));
    auto recycled = platform::move_to_trash(link, platform::default_trash_data_home());
    ASSERT_FALSE(recycled.has_value());
    EXPECT_EQ(recycled.error().code, ELOOP);
    EXPECT_TRUE(fs::exists(link));
    t.expect_victim_intact();
  }
}

namespace {

// An item of the test run's own Trash with a host link in it (or the link itself), as the
// host's file manager leaves one there, with its record. Taken out again, link first, however
// the test ends: nothing but the host may remove the link.
class BinnedLink {
 public:
  BinnedLink(const fs::path& trash, const fs::path& item, const fs::path& link_in_item, const fs::path& target)
      : m_item(trash / L"files" / item),
        m_link(link_in_item.empty() ? m_item : m_item / link_in_item),
        m_record(trash / L"info" / (item.native() + L".trashinfo")) {
    // A bin nothing was recycled to yet has no folders of its own.
    fs::create_directories(m_item.parent_path());
    fs::create_directories(m_record.parent_path());
    if (!link_in_item.empty()) {
      fs::create_directories(m_link.parent_path());
      std::ofstream(m_item / L"kept.txt", std::ios::binary) << "kept";
    }
    std::ofstream(m_record, std::ios::binary)
        << "[Trash Info]\nPath=/tmp/" << utf8_from_path(item) << "\nDeletionDate=2024-05-01T10:00:00\n";
    m_made = make_host_link(m_link, target);
  }
  ~BinnedLink() {
    remove_host_link(m_link);
    std::error_code ec;
    fs::remove_all(m_item, ec);
    fs::remove(m_record, ec);
  }
  bool made() const { return m_made; }
  const fs::path& item() const { return m_item; }
  const fs::path& link() const { return m_link; }
  const fs::path& record() const { return m_record; }

 private:
  fs::path m_item;
  fs::path m_link;
  fs::path m_record;
  bool m_made = false;
};

}  // namespace

// Under Wine the shell empties the bin (the host's Trash) with calls that follow links: a
// binned link to a file takes its target with it. The C: Clean tab's emptying refuses while
// the bin holds a link, at its top or inside a binned folder, names it, and leaves the bin
// whole.
TEST(HostLinks, EmptyingTheBinNeverReachesWhatItsLinksLeadTo) {
  auto trash = private_wine_trash();
  if (!trash) GTEST_SKIP() << "the recycle bin is the host's Trash: run through scripts/windows_tests.sh";
  HostLinkTree t;
  REQUIRE_HOST_LINKS(t);
  const std::string unique = std::to_string(::GetCurrentProcessId());
  struct Case {
    std::string_view name;
    std::string item;  // below the bin's files folder
    fs::path link;     // below the item; empty: the item is the link
    fs::path target;
  };
  const Case cases[] = {
      {"a link to a file", "flink-" + unique, {}, t.victim() / "v.txt"},
      {"a link to a folder", "dlink-" + unique, {}, t.victim()},
      {"a binned folder holding a link to a folder", "holder-" + unique, L"sub\\lnk", t.victim()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BinnedLink binned(*trash, path_from_utf8(c.item), c.link, c.target);
    ASSERT_TRUE(binned.made());
    CleanupItem bin{*trash, std::string(RECYCLE_BIN_ITEM_NAME), 1, true, false, CleanupCategory::RecycleBin,
                    std::nullopt};
    auto [progress_tx, progress_rx] = make_channel<CleanProgress>();
    auto [result_tx, result_rx] = make_channel<CleanResult>();
    clean_worker(std::move(progress_tx), std::move(result_tx), {bin});
    auto result = result_rx.try_recv().value;
    ASSERT_TRUE(result.has_value());

    t.expect_victim_intact();
    EXPECT_TRUE(fs::exists(binned.record()));
    if (!c.link.empty()) {
      EXPECT_EQ(read_all(binned.item() / L"kept.txt"), "kept");
    }
    EXPECT_EQ(result->failed, 1u);
    ASSERT_EQ(result->errors.size(), 1u);
    // Said as a refusal naming the link, not as a failed call of the shell.
    const std::string& error = result->errors[0];
    EXPECT_NE(error.find(isolate_path_names(display_path(binned.link()))), std::string::npos) << error;
    EXPECT_EQ(error.find("SHEmptyRecycleBinW"), std::string::npos) << error;
  }
}

// Wine names a folder by the drive whose root it is: the test prefix's drive_c reached below Z:
// has the path "C:\\", not its own. It is still a real folder of that tree, and a link to it
// (dosdevices\\c:) still a link.
TEST(HostLinks, ADriveRootReachedFromAnotherDriveIsARealFolder) {
  if (!running_under_wine()) GTEST_SKIP() << "the host's links exist only under Wine";
  using Convert = wchar_t* (*)(const char*);
  auto to_dos = reinterpret_cast<Convert>(reinterpret_cast<void*>(
      ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "wine_get_dos_file_name")));
  const char* unix_prefix = std::getenv("WINEPREFIX");
  if (to_dos == nullptr || unix_prefix == nullptr) GTEST_SKIP() << "the prefix is not known";
  wchar_t* dos = to_dos(unix_prefix);
  ASSERT_NE(dos, nullptr);
  fs::path prefix = dos;
  ::HeapFree(::GetProcessHeap(), 0, dos);

  auto kinds_in = [](const fs::path& dir) {
    std::map<std::string, platform::FsKind> kinds;
    EXPECT_TRUE(platform::list_entries(dir, [&](const platform::FsEntry& e) {
      kinds[std::string(e.name)] = e.kind;
    }));
    return kinds;
  };
  EXPECT_EQ(kinds_in(prefix)["drive_c"], platform::FsKind::Folder);
  EXPECT_EQ(kinds_in(prefix / "dosdevices")["c:"], platform::FsKind::Link);

  auto top = platform::open_directory(nullptr, utf8_from_path(prefix));
  ASSERT_TRUE(top.has_value());
  EXPECT_TRUE(platform::open_directory(&*top, "drive_c").has_value());
  // With the drive's root on the way down, as a walk opens a folder it comes back to.
  EXPECT_TRUE(platform::open_directory(&*top, "drive_c/windows/system32").has_value());
  auto through_link = platform::open_directory(&*top, "dosdevices/c:");
  ASSERT_FALSE(through_link.has_value());
  EXPECT_EQ(through_link.error(), platform::HR_FOLDER_LINK);

  // Measured from the folder above it, it holds the drive's files: at least those of its
  // windows folder, which no test writes to (other tests write gigabytes elsewhere on the drive
  // meanwhile, so the drive's own size is no yardstick).
  uint64_t windows = platform::measure_tree(prefix / "drive_c" / "windows").size;
  EXPECT_GT(windows, 0u);
  EXPECT_GE(platform::measure_tree(prefix).size, windows);
}

TEST(ChildPath, ANameIsAlwaysAChildOfItsFolder) {
  struct Case {
    std::string_view label;
    std::wstring dir;
    std::wstring name;
    std::wstring out;
  };
  const Case cases[] = {
      {"a plain name", L"C:\\a", L"b", L"C:\\a\\b"},
      {"a name like a drive", L"C:\\a", L"c:", L"C:\\a\\c:"},
      {"after a separator", L"Z:\\p\\dosdevices\\", L"z:", L"Z:\\p\\dosdevices\\z:"},
      {"a name with a drive's colon and more", L"C:\\a", L"q:x", L"C:\\a\\q:x"},
      {"no folder", L"", L"c:", L".\\c:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(platform::child_path(c.dir, fs::path(c.name)).native(), c.out);
  }
  EXPECT_EQ(platform::child_path(fs::path(L"C:\\a"), std::string("c:")).native(), L"C:\\a\\c:");
}

namespace {

// The prefix the tests run in, as Windows calls reach it; nothing outside Wine.
std::optional<fs::path> wine_prefix() {
  using Convert = wchar_t* (*)(const char*);
  auto to_dos = reinterpret_cast<Convert>(reinterpret_cast<void*>(
      ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "wine_get_dos_file_name")));
  const char* unix_prefix = std::getenv("WINEPREFIX");
  if (to_dos == nullptr || unix_prefix == nullptr) return std::nullopt;
  wchar_t* dos = to_dos(unix_prefix);
  if (dos == nullptr) return std::nullopt;
  fs::path prefix = dos;
  ::HeapFree(::GetProcessHeap(), 0, dos);
  return prefix;
}

// The size of the file system holding the folder `dir`.
uint64_t file_system_bytes(const fs::path& dir) {
  ULARGE_INTEGER available, total, free;
  if (!::GetDiskFreeSpaceExW((dir.native() + L"\\").c_str(), &available, &total, &free)) return 0;
  return total.QuadPart;
}

// A folder of the host's /dev/shm (a file system of its own, unlike the temporary folder's), as
// Windows calls reach it through Z:, removed with everything in it; empty where there is none.
class ShmFolder {
 public:
  ShmFolder() {
    static std::atomic<int> counter{0};
    fs::path shm = L"Z:\\dev\\shm";
    if (!running_under_wine() || !fs::is_directory(shm)) return;
    if (file_system_bytes(shm) == file_system_bytes(fs::temp_directory_path())) return;
    m_root = shm / (L"zorvilane-test-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                    std::to_wstring(counter++));
    if (!fs::create_directory(m_root)) m_root.clear();
  }
  ~ShmFolder() {
    if (!m_root.empty()) remove_test_tree(m_root);
  }
  const fs::path& root() const { return m_root; }

 private:
  fs::path m_root;
};

}  // namespace

// A link whose target's name differs only in letter case, and a link to a file, are links:
// neither counted with what they lead to, nor removed through.
TEST(HostLinks, ALinkByItsCaseOrToAFileIsNoItemOfItsOwn) {
  if (!running_under_wine()) GTEST_SKIP() << "the host's links exist only under Wine";
  WinTempTree t;
  const fs::path top = t.dir("top");
  t.file("top/data/d.bin", std::string(100, 'd'));
  const fs::path big = t.file("outside/big.bin", std::string(1 << 20, 'b'));
  const fs::path upper = top / "Data";
  const fs::path file_link = top / "flink";
  ASSERT_TRUE(make_host_link(upper, top / "data"));
  ASSERT_TRUE(make_host_link(file_link, big));
  struct Cleanup {
    fs::path a, b;
    ~Cleanup() {
      remove_host_link(a);
      remove_host_link(b);
    }
  } cleanup{upper, file_link};

  uint32_t skipped = 0;
  DirNode root = scan_to_end(top, skipped);
  EXPECT_EQ(root.total_size, 100u);
  EXPECT_EQ(platform::measure_tree(top).size, 100u);
  std::map<std::string, platform::FsEntry> listed;
  ASSERT_TRUE(platform::list_entries(top, [&](const platform::FsEntry& e) {
    auto copy = e;
    copy.name = {};
    listed[std::string(e.name)] = copy;
  }));
  EXPECT_EQ(listed["data"].kind, platform::FsKind::Folder);
  EXPECT_EQ(listed["Data"].kind, platform::FsKind::Link);
  EXPECT_EQ(listed["flink"].kind, platform::FsKind::Link);
  EXPECT_EQ(listed["flink"].size, 0u);
  EXPECT_FALSE(listed["flink"].modified.has_value());

  for (const fs::path& link : {upper, file_link}) {
    SCOPED_TRACE(utf8_from_path(link));
    auto removed = platform::remove_tree(link);
    ASSERT_FALSE(removed.has_value());
    EXPECT_EQ(removed.error().code, ELOOP);
  }
  EXPECT_EQ(read_all(top / "data" / "d.bin"), std::string(100, 'd'));
  EXPECT_EQ(fs::file_size(big), 1u << 20);

  // A copy refuses them, named.
  auto copied = platform::copy_tree(top, t.root() / "copy");
  ASSERT_FALSE(copied.has_value());
  EXPECT_EQ(copied.error().code, ELOOP);
  EXPECT_FALSE(fs::exists(t.root() / "copy"));
}

// A link on another file system (whose path Wine gives only in its DOS form) is a link all the
// same: nothing removes or counts what it leads to.
TEST(HostLinks, ALinkToAnotherFileSystemIsALink) {
  ShmFolder shm;
  if (!running_under_wine()) GTEST_SKIP() << "the host's links exist only under Wine";
  if (shm.root().empty()) GTEST_SKIP() << "no /dev/shm of its own";
  WinTempTree t;
  std::ofstream(shm.root() / "far.bin", std::ios::binary) << std::string(3000, 'f');
  const fs::path del = t.dir("del");
  t.file("del/x.txt", "12");
  ASSERT_TRUE(make_host_link(del / "flink", shm.root() / "far.bin"));
  struct Cleanup {
    fs::path link;
    ~Cleanup() { remove_host_link(link); }
  } cleanup{del / "flink"};
  uint32_t skipped = 0;
  EXPECT_EQ(scan_to_end(del, skipped).total_size, 2u);
  EXPECT_EQ(platform::measure_tree(del).size, 2u);
  auto removed = platform::remove_tree(del);
  ASSERT_FALSE(removed.has_value());
  EXPECT_EQ(removed.error().code, ELOOP);
  EXPECT_EQ(read_all(shm.root() / "far.bin"), std::string(3000, 'f'));
}

// An old prefix's dosdevices\c: is an entry of its folder, not drive C:: measured, the folder
// holds its own bytes, and a copy or a removal names the link as the entry it is.
TEST(HostLinks, NamesLikeDrivesStayNamesOfTheirFolder) {
  if (!running_under_wine()) GTEST_SKIP() << "the host's links exist only under Wine";
  WinTempTree t;
  const fs::path old = t.dir("oldwine");
  t.file("oldwine/drive_c/f.bin", std::string(5000, 'c'));
  t.dir("oldwine/dosdevices");
  // Joined by `/`, "c:" would be drive C: itself.
  const fs::path link = platform::child_path(old / "dosdevices", std::string("c:"));
  ASSERT_TRUE(make_host_link(link, old / "drive_c"));
  struct Cleanup {
    fs::path link;
    ~Cleanup() { remove_host_link(link); }
  } cleanup{link};

  auto measured = std::async(std::launch::async, [&] { return platform::measure_tree(old); });
  ASSERT_EQ(measured.wait_for(std::chrono::seconds(60)), std::future_status::ready) << "the measure did not end";
  EXPECT_EQ(measured.get().size, 5000u);
  uint32_t skipped = 0;
  EXPECT_EQ(scan_to_end(old, skipped).total_size, 5000u);

  const std::string named = isolate_path_names(display_path(link));
  auto copied = platform::copy_tree(old, t.root() / "copy");
  ASSERT_FALSE(copied.has_value());
  EXPECT_EQ(copied.error().code, ELOOP);
  EXPECT_NE(copied.error().message().find(named), std::string::npos) << copied.error().message();
  EXPECT_FALSE(fs::exists(t.root() / "copy"));

  // Everything else goes, drive_c too; the link stays, named, and so does its folder.
  auto removed = platform::remove_tree(old);
  ASSERT_FALSE(removed.has_value());
  EXPECT_NE(removed.error().message().find(named), std::string::npos) << removed.error().message();
  EXPECT_TRUE(fs::exists(old / "dosdevices"));
  EXPECT_FALSE(fs::exists(old / "drive_c"));
}

// The folder the user chose may itself be a link (a prefix's Documents is one to the home
// folder): it is listed and measured as named, and the check for links applies below it.
TEST(HostLinks, AChosenFolderThatIsALinkIsListed) {
  if (!running_under_wine()) GTEST_SKIP() << "the host's links exist only under Wine";
  WinTempTree t;
  t.file("home/Documents/c_1700000000_1D00.snap", "s");
  t.file("home/Documents/sub/a.bin", std::string(70, 'a'));
  t.file("elsewhere/e.bin", std::string(900, 'e'));
  const fs::path documents = t.root() / "profile" / "Documents";
  t.dir("profile");
  ASSERT_TRUE(make_host_link(documents, t.root() / "home" / "Documents"));
  ASSERT_TRUE(make_host_link(t.root() / "home" / "Documents" / "lnk", t.root() / "elsewhere"));
  struct Cleanup {
    fs::path a, b;
    ~Cleanup() {
      remove_host_link(a);
      remove_host_link(b);
    }
  } cleanup{t.root() / "home" / "Documents" / "lnk", documents};

  EXPECT_EQ(list_snapshot_keys(documents), std::vector<std::string>{"c"});
  EXPECT_EQ(list_snapshots(documents, "c").size(), 1u);
  EXPECT_EQ(platform::measure_tree(documents).size, 71u);
  std::map<std::string, platform::FsKind> kinds;
  ASSERT_TRUE(platform::list_entries(documents, [&](const platform::FsEntry& e) {
    kinds[std::string(e.name)] = e.kind;
  }));
  EXPECT_EQ(kinds["lnk"], platform::FsKind::Link);
  EXPECT_EQ(kinds["sub"], platform::FsKind::Folder);
}

namespace {

// A drive letter of the test prefix mapped to a folder of /dev/shm, as a second disk or a USB
// stick would be: a file system other than the bin's. Taken away again, link first.
class OtherDrive {
 public:
  OtherDrive() {
    auto prefix = wine_prefix();
    if (m_shm.root().empty() || !prefix) return;
    DWORD used = ::GetLogicalDrives();
    for (wchar_t letter = L'R'; letter <= L'Y'; ++letter) {
      if (used & (1u << (letter - L'A'))) continue;
      std::wstring name(1, static_cast<wchar_t>(letter - L'A' + L'a'));
      m_mapping = platform::child_path(*prefix / L"dosdevices", fs::path(name + L":"));
      if (!make_host_link(m_mapping, m_shm.root())) {
        m_mapping.clear();
        return;
      }
      m_root = std::wstring(1, letter) + L":\\";
      return;
    }
  }
  ~OtherDrive() {
    if (!m_mapping.empty()) remove_host_link(m_mapping);
  }
  // "R:\", say; empty where no drive could be mapped.
  const fs::path& root() const { return m_root; }

 private:
  ShmFolder m_shm;
  fs::path m_mapping;
  fs::path m_root;
};

}  // namespace

// Wine's bin cannot take an item from another file system by a move: its shell would delete it
// instead, through its links, once the user says yes. Such a recycle is refused before the
// shell is called, in words saying why, and nothing is deleted or said to be recycled.
TEST(HostLinks, RecyclingFromAnotherFileSystemIsRefusedAndDeletesNothing) {
  auto trash = private_wine_trash();
  if (!trash) GTEST_SKIP() << "the recycle bin is the host's Trash: run through scripts/windows_tests.sh";
  OtherDrive drive;
  if (drive.root().empty()) GTEST_SKIP() << "no other file system to map a drive to";
  HostLinkTree t;
  REQUIRE_HOST_LINKS(t);
  const fs::path holder = drive.root() / "rz";
  const fs::path plain = drive.root() / "plain";
  fs::create_directories(holder / "sub");
  fs::create_directories(plain);
  std::ofstream(holder / "x.txt", std::ios::binary) << "x";
  std::ofstream(plain / "y.txt", std::ios::binary) << "y";
  ASSERT_TRUE(make_host_link(holder / "sub" / "lnk", t.victim()));
  struct Cleanup {
    fs::path link;
    ~Cleanup() { remove_host_link(link); }
  } cleanup{holder / "sub" / "lnk"};

  struct Case {
    std::string_view label;
    fs::path item;
    int code;
    std::string_view reason;
  };
  const Case cases[] = {
      {"a folder holding a link", holder, ELOOP, "holds links to items outside it"},
      {"a plain folder", plain, EXDEV, "another file system than the Recycle Bin"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    auto recycled = platform::move_to_trash(c.item, platform::default_trash_data_home());
    ASSERT_FALSE(recycled.has_value());
    EXPECT_EQ(recycled.error().code, c.code);
    const std::string message = recycled.error().message();
    EXPECT_NE(message.find("Not moved to the Recycle Bin"), std::string::npos) << message;
    EXPECT_NE(message.find(c.reason), std::string::npos) << message;
  }
  EXPECT_NE(platform::win32::items_leading_elsewhere(holder, 1).count, 0u);
  EXPECT_EQ(read_all(holder / "x.txt"), "x");
  EXPECT_EQ(read_all(plain / "y.txt"), "y");
  t.expect_victim_intact();
}

TEST(LongPaths, TheExtendedFormReachesTheSystemPastItsLimit) {
  const std::wstring name(100, L'n');
  // The Windows side adds making a relative path absolute; the rest is the core's rule.
  wchar_t current[MAX_PATH];
  ASSERT_GT(::GetCurrentDirectoryW(MAX_PATH, current), 0u);
  std::wstring relative = name + L"\\" + name + L"\\" + name;
  std::wstring absolute = std::wstring(current);
  if (absolute.back() != L'\\') absolute.push_back(L'\\');
  absolute += relative;
  struct Case {
    std::string_view label;
    std::wstring in;
    std::wstring out;
  };
  const Case cases[] = {
      {"relative", relative, win::extended_length_form(absolute)},
      {"drive", L"C:\\" + relative, L"\\\\?\\C:\\" + relative},
      {"share", L"\\\\srv\\share\\" + relative, L"\\\\?\\UNC\\srv\\share\\" + relative},
      {"already extended", L"\\\\?\\C:\\" + relative, L"\\\\?\\C:\\" + relative},
      {"short", L"C:\\a\\..\\b", L"C:\\a\\..\\b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(platform::win32::long_path(c.in), c.out);
  }

  // A tree whose paths pass MAX_PATH is copied, moved and removed by the layer's calls.
  WinTempTree t;
  fs::path deep = t.root() / name / name / name;
  ASSERT_GT(deep.native().size(), static_cast<size_t>(MAX_PATH));
  ASSERT_TRUE(::CreateDirectoryW(platform::win32::long_path(t.root() / name).c_str(), nullptr));
  ASSERT_TRUE(::CreateDirectoryW(platform::win32::long_path(t.root() / name / name).c_str(), nullptr));
  ASSERT_TRUE(::CreateDirectoryW(platform::win32::long_path(deep).c_str(), nullptr));
  ASSERT_TRUE(platform::copy_tree(t.root() / name, t.root() / "copy"));
  ASSERT_TRUE(platform::rename_no_replace(t.root() / "copy" / name / name, t.root() / "copy" / name / "moved"));
  EXPECT_TRUE(fs::exists(platform::win32::long_path(t.root() / "copy" / name / "moved")));
  EXPECT_EQ(platform::measure_tree(t.root() / name).size, 0u);
  ASSERT_TRUE(platform::remove_tree(t.root() / "copy"));
  ASSERT_TRUE(platform::remove_tree(t.root() / name));
  EXPECT_FALSE(fs::exists(t.root() / name));
}

TEST(LongPaths, AnItemTheShellCannotTakeIsRefusedAsTooLong) {
  auto trash = private_wine_trash();
  if (!trash) GTEST_SKIP() << "the recycle bin is the host's Trash: run through scripts/windows_tests.sh";
  WinTempTree t;
  const std::wstring name(100, L'r');
  fs::path folder = t.root() / name / name;
  ASSERT_TRUE(::CreateDirectoryW(platform::win32::long_path(t.root() / name).c_str(), nullptr));
  ASSERT_TRUE(::CreateDirectoryW(platform::win32::long_path(folder).c_str(), nullptr));
  fs::path file = folder / (name + L".txt");
  ASSERT_GT(file.native().size(), static_cast<size_t>(MAX_PATH));
  HANDLE h = ::CreateFileW(platform::win32::long_path(file).c_str(), GENERIC_WRITE, 0, nullptr,
                           CREATE_NEW, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  ::CloseHandle(h);
  auto recycled = platform::move_to_trash(file, platform::default_trash_data_home());
  ASSERT_FALSE(recycled.has_value());
  EXPECT_EQ(recycled.error().os_code(), static_cast<uint32_t>(ERROR_FILENAME_EXCED_RANGE));
  EXPECT_NE(::GetFileAttributesW(platform::win32::long_path(file).c_str()), INVALID_FILE_ATTRIBUTES);
  ASSERT_TRUE(platform::remove_tree(t.root() / name));
}
