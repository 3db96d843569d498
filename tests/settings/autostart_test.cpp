// Autostart: the Windows Run value text and data, the Exec= quoting and the desktop entry file.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "utils/atomic_file.h"
#include "settings/autostart.h"
#include "support/temp_tree.h"
#include "utils/path_text.h"

#ifdef _WIN32
#include "platform/windows/registry.h"
#endif

namespace fs = std::filesystem;

namespace {

TEST(RunKeyValue, QuotedPathSpaceAndMinimizedAsUtf16WithZero) {
  EXPECT_EQ(win::run_key_value("C:\\Program Files\\Zorvilane\\zorvilane.exe"),
            "\"C:\\Program Files\\Zorvilane\\zorvilane.exe\" --minimized");

  // "é" is one UTF-16 unit, "😀" a surrogate pair, the stray byte becomes U+FFFD.
  std::vector<uint8_t> data = win::run_key_value_data("C:\\é😀\xFF");
  std::u16string units = u"\"C:\\é😀\uFFFD\" --minimized";
  std::vector<uint8_t> expected;
  for (char16_t u : units) {
    expected.push_back(static_cast<uint8_t>(u & 0xFF));
    expected.push_back(static_cast<uint8_t>(u >> 8));
  }
  expected.push_back(0);
  expected.push_back(0);
  EXPECT_EQ(data, expected);
}

TEST(DesktopEntry, ExecArgumentIsQuotedByTheDesktopEntryRules) {
  struct Case {
    std::string_view arg;
    std::string_view exec;
  };
  const Case cases[] = {
      {"/usr/bin/zorvilane", R"("/usr/bin/zorvilane")"},
      {"/opt/My App/zorvilane", R"("/opt/My App/zorvilane")"},
      {"/opt/a\\b", R"("/opt/a\\\\b")"},   // a backslash takes four
      {"/opt/$HOME", R"("/opt/\\$HOME")"},  // a dollar sign takes two before it
      {"/opt/\"q\"", R"("/opt/\\"q\\"")"},
      {"/opt/`x`", R"("/opt/\\`x\\`")"},
      {"/opt/100%/z", R"("/opt/100%%/z")"},
      {"/opt/数据/z'~&;|<>*?#()", R"x("/opt/数据/z'~&;|<>*?#()")x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arg);
    EXPECT_EQ(desktop_exec_quote(c.arg), c.exec);
  }
  EXPECT_EQ(*autostart_desktop_entry("/opt/My App/zorvilane"),
            "[Desktop Entry]\nType=Application\nName=Zorvilane\n"
            "Exec=\"/opt/My App/zorvilane\" --minimized\n");
  EXPECT_FALSE(autostart_desktop_entry("/opt/a\nb"));
  EXPECT_FALSE(autostart_desktop_entry("/opt/\xFF"));
}

TEST(SetAutostart, WritesAndRemovesTheEntry) {
  TempTree tmp;
  const fs::path entry = tmp.root() / "config" / "autostart" / "zorvilane.desktop";
  ASSERT_TRUE(set_autostart(true, entry, "/opt/z/zorvilane"));
  auto text = read_whole_file(entry);
  ASSERT_TRUE(text);
  EXPECT_NE(text->find("\nExec=\"/opt/z/zorvilane\" --minimized\n"), std::string::npos);

  ASSERT_TRUE(set_autostart(true, entry, "/opt/new/zorvilane"));
  EXPECT_NE(read_whole_file(entry)->find("/opt/new/zorvilane"), std::string::npos);

  ASSERT_TRUE(set_autostart(false, entry, ""));
  EXPECT_FALSE(fs::exists(entry));
  EXPECT_TRUE(set_autostart(false, entry, ""));  // already off: nothing to do, no error
}

TEST(SetAutostart, FailedWriteIsReportedNotShownAsOn) {
  TempTree tmp;
  // The autostart folder's place is taken by a file.
  tmp.file("config/autostart");
  const fs::path entry = tmp.root() / "config" / "autostart" / "zorvilane.desktop";
  EXPECT_FALSE(set_autostart(true, entry, "/opt/z/zorvilane"));
  // An executable path the entry cannot carry is refused before anything is written.
  const fs::path other = tmp.root() / "ok" / "zorvilane.desktop";
  EXPECT_FALSE(set_autostart(true, other, "/opt/z\n/zorvilane"));
  EXPECT_FALSE(fs::exists(other));
  // Removing fails when the entry is a folder with content.
  tmp.file("busy/zorvilane.desktop/x");
  EXPECT_FALSE(set_autostart(false, tmp.root() / "busy" / "zorvilane.desktop", ""));
}

TEST(SetAutostart, TheRunningProgramsOwnPathIsKnown) {
  auto exe = platform::executable_path();
  ASSERT_TRUE(exe);
  EXPECT_TRUE(exe->is_absolute());
  EXPECT_EQ(exe->stem(), "settings_test");
}

#ifdef _WIN32
// The Run value of the running program: written whole, replaced, then removed; removing it
// again is no error.
TEST(SetAutostart, WritesAndDeletesTheRunValue) {
  auto exe = platform::executable_path();
  ASSERT_TRUE(exe);
  ASSERT_TRUE(set_autostart(true));
  ASSERT_TRUE(set_autostart(true));
  auto stored = platform::win32::read_user_value(win::RUN_KEY, win::RUN_VALUE_NAME);
  ASSERT_TRUE(stored);
  EXPECT_EQ(*stored, win::run_key_value_data(utf8_from_path(*exe)));
  ASSERT_TRUE(set_autostart(false));
  EXPECT_FALSE(platform::win32::read_user_value(win::RUN_KEY, win::RUN_VALUE_NAME));
  EXPECT_TRUE(set_autostart(false));
}
#endif

}  // namespace
