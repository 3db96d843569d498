/*
 * Tests the desktop side of the platform layer: running a program with an argument vector, turning
 * paths into file URLs, deciding which addresses may be opened, and the open workers that report
 * failures through a channel. Worker tests use a FakeFileSystemOps and read back what it was asked
 * to open or show, along with what came through the channel. On non-Windows systems, the real
 * run_program, open_url and open_path run against small shell scripts in a temporary folder. Tests
 * that change PATH run inside a child process so the parent's environment stays as it was.
 */
#include "platform/shell.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "file_ops/fake_file_system_ops.h"
#include "file_ops/file_operations.h"
#ifndef _WIN32
#include "support/child_process.h"
#endif
#include "support/temp_tree.h"
#include "utils/path_text.h"
#include "utils/paths.h"

#ifndef _WIN32
// The Windows layer's own tests run a program with awkward arguments there.
TEST(RunProgram, EachArgumentReachesTheProgramWholeAndNoShellReadsIt) {
  TempTree t;
  auto out = t.root() / "args.txt";
  auto script = t.root() / "record.sh";
  // The script writes its argument count and first argument, joined by '|', into out, so the test
  // can see exactly what arrived.
  write_text(script, "#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > '" + out.string() + "'\n");
  ::chmod(script.c_str(), 0700);
  // The argument holds a space, a ';' followed by a command, and a '$(...)' substitution; a shell
  // reading it would split it or create the file "pwned".
  const std::string tricky = "https://x.test/a b;touch " + (t.root() / "pwned").string() + "$(id)";
  auto rc = platform::run_program(script.string(), {tricky});
  ASSERT_TRUE(rc);
  EXPECT_EQ(*rc, 0);
  // "1|" followed by the whole text shows that exactly one argument arrived, byte for byte.
  EXPECT_EQ(read_text(out), "1|" + tricky);
  EXPECT_FALSE(std::filesystem::exists(t.root() / "pwned"));

  // A program that cannot be started comes back as an error value carrying the errno (here
  // ENOENT), not as an exit status.
  auto missing = platform::run_program((t.root() / "no-such-program").string(), {});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), ENOENT);
}
#endif

// An absolute path of this system, in UTF-8, and its file URL.
#ifdef _WIN32
#define SYSTEM_PATH(on_linux, on_windows) on_windows
#else
// Tests pick the literal for the platform they are built on, so one expectation covers both
// systems.
#define SYSTEM_PATH(on_linux, on_windows) on_linux
#endif

TEST(FileUrl, PercentEncodesEverythingButPlainPathBytes) {
  // Space, '#' and '%' become %20, %23 and %25; on Windows the drive path gains a leading slash
  // and forward separators.
  EXPECT_EQ(file_url(path_from_utf8(SYSTEM_PATH("/home/u/a b#c%d", "C:\\u\\a b#c%d"))),
            SYSTEM_PATH("file:///home/u/a%20b%23c%25d", "file:///C:/u/a%20b%23c%25d"));
  // Letters, digits, '-', '_', '.', '~' and separators pass through, while each byte above 0x7F
  // becomes its own uppercase %XX.
  EXPECT_EQ(file_url(path_from_utf8(SYSTEM_PATH("/tmp/\xC3\xA9-x_y.~z", "C:\\tmp\\\xC3\xA9-x_y.~z"))),
            SYSTEM_PATH("file:///tmp/%C3%A9-x_y.~z", "file:///C:/tmp/%C3%A9-x_y.~z"));
}

TEST(OpenableAddress, OnlyHttpsWithAHostAndMailto) {
  struct Case {
    const char* text;
    bool openable;
  };
  // Accepted are https with a non-empty host (any letter case, user info, port or bracketed IPv6)
  // and mailto with a recipient. Refused are an empty host, other schemes, plain paths,
  // option-like text, and any address holding a space or newline.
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

// What a worker sent before its channel closed.
std::vector<OpenFailure> failures_of(Receiver<OpenFailure>& rx) {
  // Collects until recv yields nothing; the tests drop their own Sender first so the channel can
  // close and the loop can end.
  std::vector<OpenFailure> out;
  while (auto v = rx.recv()) out.push_back(std::move(*v));
  return out;
}

TEST(ShellOpen, WorkersHandTheDesktopThePathOrACheckedAddress) {
  auto ops = std::make_shared<FakeFileSystemOps>();
  auto [tx, rx] = make_channel<OpenFailure>();
  // A file URL is refused here, so it never reaches ops and is absent from opened().
  shell_open_worker(tx, ops, "file:///etc/passwd");
  shell_open_worker(tx, ops, "https://example.com/");
  // open_worker hands over the native path as it is, space included, not as a URL.
  open_worker(tx, ops, path_from_utf8(SYSTEM_PATH("/home/u/My File.txt", "C:\\u\\My File.txt")));
  // Replacing tx with an empty Sender drops the test's handle, letting failures_of see the channel
  // close.
  tx = Sender<OpenFailure>();
  EXPECT_EQ(ops->opened(), (std::vector<std::string>{"https://example.com/",
                                                     SYSTEM_PATH("/home/u/My File.txt", "C:\\u\\My File.txt")}));
  // Opened: nothing comes back.
  EXPECT_TRUE(failures_of(rx).empty());
}

// An open that fails comes back once per worker, naming what was to be opened and why; a
// refused address is not tried and reports nothing.
TEST(ShellOpen, AFailedOpenIsReportedBack) {
  auto ops = std::make_shared<FakeFileSystemOps>();
  // Every open through the fake now fails with this reason.
  ops->open_fails_with = "no program is set up to open it (xdg-open exit status 3)";
  auto [tx, rx] = make_channel<OpenFailure>();
  std::string item = SYSTEM_PATH("/home/u/a.pdf", "C:\\u\\a.pdf");
  open_worker(tx, ops, path_from_utf8(item));
  shell_open_worker(tx, ops, "https://example.com/");
  shell_open_worker(tx, ops, "file:///etc/passwd");
  tx = Sender<OpenFailure>();
  // Two reports in call order: the path as given, then the https address, each with the fake's
  // reason; the refused file URL adds none.
  EXPECT_EQ(failures_of(rx),
            (std::vector<OpenFailure>{{item, "no program is set up to open it (xdg-open exit status 3)"},
                                      {"https://example.com/", "no program is set up to open it (xdg-open exit status 3)"}}));
}

TEST(ShowInExplorer, FolderOpensFileIsShownSelected) {
  TempTree t;
  auto file = t.file("dir/f.txt", 1);
  struct Case {
    std::string_view name;
    std::filesystem::path item;
    bool file_manager_answers;
    std::optional<std::string> open_fails_with;
    std::vector<std::string> opened;
    std::vector<std::string> shown;
    std::vector<OpenFailure> failures;
  };
  // Folders reach the opener as display_path text, while a file to be selected reaches the file
  // manager as its file URL.
  const std::string dir_shown = display_path(t.root() / "dir");
  const Case cases[] = {
      {"a folder is opened", t.root() / "dir", true, std::nullopt, {dir_shown}, {}, {}},
      {"a file is shown selected", file, true, std::nullopt, {}, {file_url(file)}, {}},
      {"no file manager answers: the folder is opened", file, false, std::nullopt, {dir_shown}, {file_url(file)}, {}},
      {"nothing could show it: the failure names the item", file, false, "no program is set up to open it",
       {dir_shown}, {file_url(file)}, {{display_path(file), "no program is set up to open it"}}},
      {"a folder that does not open", t.root() / "dir", true, "the program that opens it failed", {dir_shown}, {},
       {{display_path(t.root() / "dir"), "the program that opens it failed"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto ops = std::make_shared<FakeFileSystemOps>();
    ops->file_manager_answers = c.file_manager_answers;
    ops->open_fails_with = c.open_fails_with;
    auto [tx, rx] = make_channel<OpenFailure>();
    // tx is moved in, so the worker holds the only Sender and the channel closes when the worker
    // finishes.
    show_in_explorer(ops, c.item, std::move(tx));
    // The worker runs detached; its channel closes when it is done.
    std::vector<OpenFailure> failures = failures_of(rx);
    EXPECT_EQ(ops->opened(), c.opened);
    EXPECT_EQ(ops->shown(), c.shown);
    EXPECT_EQ(failures, c.failures);
  }
}

#ifndef _WIN32
// The desktop's opener, as the system runs it: its absence and its documented failures become
// reasons for the user. Run in a child, which may change PATH for itself alone.
TEST(OpenUrl, TheOpenersFailuresComeBackAsReasons) {
  EXPECT_CHILD_PASSES(ChildSetup::Plain, [] {
    TempTree t;
    std::filesystem::path bin = t.dir("bin");
    // PATH now names only the empty bin folder, so xdg-open cannot be found on the first call.
    ASSERT_EQ(::setenv("PATH", bin.c_str(), 1), 0);
    auto missing = platform::open_url("file:///tmp");
    ASSERT_FALSE(missing);
    // The start failure carries the system's message together with its os error number.
    EXPECT_EQ(missing.error(), "xdg-open could not be started: No such file or directory (os error 2)");

    struct Case {
      int status;
      std::string reason;  // empty: it opened
    };
    const Case cases[] = {
        {0, ""},
        {2, "the item does not exist (xdg-open exit status 2)"},
        {3, "no program is set up to open it (xdg-open exit status 3)"},
        {4, "the program that opens it failed (xdg-open exit status 4)"},
        {9, "the desktop's opener failed (xdg-open exit status 9)"},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.status);
      // Each round rewrites the stub to exit with the case's status: 0 counts as opened, 2, 3 and
      // 4 each have their own reason, and 9 gets the general one.
      write_text(bin / "xdg-open", "#!/bin/sh\nexit " + std::to_string(c.status) + "\n");
      ::chmod((bin / "xdg-open").c_str(), 0700);
      auto opened = platform::open_url("file:///tmp");
      if (c.reason.empty()) {
        EXPECT_TRUE(opened);
      } else {
        ASSERT_FALSE(opened);
        EXPECT_EQ(opened.error(), c.reason);
      }
    }
  });
}

// On Linux the opener gets a path as its file URL, every byte but the plain ones escaped.
TEST(OpenPath, TheOpenerGetsThePathsFileUrl) {
  EXPECT_CHILD_PASSES(ChildSetup::Plain, [] {
    TempTree t;
    std::filesystem::path bin = t.dir("bin");
    ASSERT_EQ(::setenv("PATH", bin.c_str(), 1), 0);
    const std::filesystem::path arg = t.root() / "arg";
    // This stub records its first argument so the test sees exactly what open_path passed.
    write_text(bin / "xdg-open", "#!/bin/sh\nprintf '%s' \"$1\" > '" + arg.string() + "'\n");
    ::chmod((bin / "xdg-open").c_str(), 0700);
    // The path holds a space, two bytes above 0x7F and a '#'; it need not exist, because the stub
    // never looks at it.
    ASSERT_TRUE(platform::open_path("/tmp/a b/\xC3\xA9#"));
    EXPECT_EQ(read_text(arg), "file:///tmp/a%20b/%C3%A9%23");
  });
}
#endif
