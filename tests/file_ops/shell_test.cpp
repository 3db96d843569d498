/*
 * Tests the desktop shell helpers: running a program with each argument passed whole instead of
 * through a shell, turning paths into percent-encoded file URLs, deciding which addresses may
 * reach the desktop, and the open and show-in-file-manager workers. The workers act through a
 * FakeFileSystemOps that records each URL opened or shown, so the tests check what the desktop
 * would get without launching anything.
 */
#include "platform/shell.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "file_ops/fake_file_system_ops.h"
#include "file_ops/file_operations.h"
#include "support/temp_tree.h"
#include "utils/path_text.h"

#ifndef _WIN32
// The Windows layer's own tests run a program with awkward arguments there.
TEST(RunProgram, EachArgumentReachesTheProgramWholeAndNoShellReadsIt) {
  TempTree t;
  auto out = t.root() / "args.txt";
  auto script = t.root() / "record.sh";
  // The script writes its argument count and first argument, joined by "|", into args.txt, so an
  // argument split apart would show a count above 1.
  write_text(script, "#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > '" + out.string() + "'\n");
  ::chmod(script.c_str(), 0700);
  // The space, semicolon and $(...) would run a command that makes a file "pwned" if any shell
  // read this text.
  const std::string tricky = "https://x.test/a b;touch " + (t.root() / "pwned").string() + "$(id)";
  auto rc = platform::run_program(script.string(), {tricky});
  ASSERT_TRUE(rc);
  EXPECT_EQ(*rc, 0);
  EXPECT_EQ(read_text(out), "1|" + tricky);
  EXPECT_FALSE(std::filesystem::exists(t.root() / "pwned"));

  // A program that does not exist comes back as an error holding ENOENT, not as a run with a
  // failing exit code.
  auto missing = platform::run_program((t.root() / "no-such-program").string(), {});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), ENOENT);
}
#endif

// An absolute path of this system, in UTF-8, and its file URL.
#ifdef _WIN32
#define SYSTEM_PATH(on_linux, on_windows) on_windows
#else
#define SYSTEM_PATH(on_linux, on_windows) on_linux
#endif

TEST(FileUrl, PercentEncodesEverythingButPlainPathBytes) {
  // Space, '#' and '%' become %20, %23 and %25, and on Windows the backslashes become slashes
  // after a leading slash before the drive.
  EXPECT_EQ(file_url(path_from_utf8(SYSTEM_PATH("/home/u/a b#c%d", "C:\\u\\a b#c%d"))),
            SYSTEM_PATH("file:///home/u/a%20b%23c%25d", "file:///C:/u/a%20b%23c%25d"));
  // Each byte of the two-byte UTF-8 character is encoded, while '-', '_', '.' and '~' pass through
  // unchanged.
  EXPECT_EQ(file_url(path_from_utf8(SYSTEM_PATH("/tmp/\xC3\xA9-x_y.~z", "C:\\tmp\\\xC3\xA9-x_y.~z"))),
            SYSTEM_PATH("file:///tmp/%C3%A9-x_y.~z", "file:///C:/tmp/%C3%A9-x_y.~z"));
}

TEST(OpenableAddress, OnlyHttpsWithAHostAndMailto) {
  struct Case {
    const char* text;
    bool openable;
  };
  // The false cases include https with no host (empty, path only, port only, user only), other
  // schemes, plain paths, option-like text, a space or newline, and an empty mailto.
  const Case cases[] = {
      {"https://example.com/download?v=2#top", true},
      {"HTTPS://Example.com", true},
      {"https://user@example.com:8443/x", true},
      {"https://[::1]:8080/", true},
      {"mailto:someone@example.com", true},
      {"https://", false},
      {"https:///etc/passwd", false},
      {"https://:443/", false},
      {"https://user@/x", false},
      {"http://example.com", false},
      {"file:///etc/passwd", false},
      {"/usr/bin/xterm", false},
      {"C:\\Windows\\system32\\cmd.exe", false},
      {"javascript:alert(1)", false},
      {"--help", false},
      {"https://example.com/a b", false},
      {"https://example.com/\n", false},
      {"mailto:", false},
      {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(is_openable_address(c.text), c.openable);
  }
}

TEST(ShellOpen, WorkersHandTheDesktopAFileUrlOrACheckedAddress) {
  auto ops = std::make_shared<FakeFileSystemOps>();
  // A file URL given to shell_open_worker is not opened, so the fake records only the https
  // address and then the file URL that open_worker builds.
  shell_open_worker(ops, "file:///etc/passwd");
  shell_open_worker(ops, "https://example.com/");
  open_worker(ops, path_from_utf8(SYSTEM_PATH("/home/u/My File.txt", "C:\\u\\My File.txt")));
  EXPECT_EQ(ops->opened(), (std::vector<std::string>{"https://example.com/",
                                                     SYSTEM_PATH("file:///home/u/My%20File.txt",
                                                                 "file:///C:/u/My%20File.txt")}));
}

TEST(ShowInExplorer, FolderOpensFileIsShownSelected) {
  TempTree t;
  auto file = t.file("dir/f.txt", 1);
  {
    auto ops = std::make_shared<FakeFileSystemOps>();
    show_in_explorer(ops, t.root() / "dir");
    // The fake's records are read only after wait_for_calls reports the expected number of calls.
    ASSERT_TRUE(ops->wait_for_calls(1));
    EXPECT_EQ(ops->opened(), std::vector<std::string>{file_url(t.root() / "dir")});
    EXPECT_TRUE(ops->shown().empty());
  }
  {
    auto ops = std::make_shared<FakeFileSystemOps>();
    show_in_explorer(ops, file);
    ASSERT_TRUE(ops->wait_for_calls(1));
    EXPECT_EQ(ops->shown(), std::vector<std::string>{file_url(file)});
    EXPECT_TRUE(ops->opened().empty());
  }
  {
    SCOPED_TRACE("no file manager answers: the folder is opened");
    auto ops = std::make_shared<FakeFileSystemOps>();
    // The attempt to show the file counts as one call and the fallback opening of its folder as a
    // second, hence two calls awaited.
    ops->file_manager_answers = false;
    show_in_explorer(ops, file);
    ASSERT_TRUE(ops->wait_for_calls(2));
    EXPECT_EQ(ops->opened(), std::vector<std::string>{file_url(t.root() / "dir")});
  }
}
