// Runs part of a test in a forked child: with a lowered limit, or in a private mount namespace
// so that nothing the test mounts is ever seen outside it.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <string>

enum class ChildSetup {
  Plain,           // just another process
  MountNamespace,  // its own mount namespace (with a user namespace when not root), "/" private
};

struct ChildRun {
  bool skipped = false;  // the machine refused what the setup needs, or the body said so
  bool passed = false;   // the body ran and recorded no GoogleTest failure
  std::string reason;    // why it was skipped, or how the child ended
};

// Runs `body` in a forked child after `setup`. The body uses the usual EXPECT/ASSERT macros
// (their messages are printed by the child), and `skip_child` where the machine lacks what it
// needs.
ChildRun run_in_child(ChildSetup setup, const std::function<void()>& body);

// Ends the child body as skipped, with the reason (as failed when it already recorded a
// failure). Only inside a body run by `run_in_child`.
[[noreturn]] void skip_child(const std::string& reason);

// The unprivileged user (and group) that children drop to, for whom modes and owners count.
inline constexpr uid_t NOBODY = 65534;

// Hands `root` and everything below it (links as links) to NOBODY.
void give_to_nobody(const std::filesystem::path& root);

// Drops the child to NOBODY, user and group, without supplementary groups; a child already run
// by an ordinary user stays that user. Skips the child when the system refuses. Only inside a
// body run by `run_in_child`.
void become_unprivileged();

// Runs `body` as above and turns the outcome into the calling test's result: skipped with the
// reason, or failed when the child recorded a failure.
#define EXPECT_CHILD_PASSES(setup, ...)                       \
  do {                                                        \
    ChildRun child_run_ = run_in_child((setup), __VA_ARGS__); \
    if (child_run_.skipped) GTEST_SKIP() << child_run_.reason; \
    EXPECT_TRUE(child_run_.passed) << child_run_.reason;      \
  } while (false)
