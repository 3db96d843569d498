/*
 * Checks the events that a scan started on its own thread sends through its channel, collected
 * until the sender closes it: a first Progress for the root, any further Progress, then exactly
 * one final event (Done, DoneWithSkipped or Cancelled) before the close. The tests call
 * scan_worker directly to pass an opener in place of the real directory open, which lets them
 * refuse folders, report them missing or raise the cancel flag midway. The cancelling opener
 * reaches its flag through a global that each test must set before the worker thread starts.
 */
#include "scan/scan_worker.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <variant>
#include <vector>

#include "support/temp_tree.h"

namespace {

using namespace std::chrono_literals;

// Collects every event of a scan until its channel closes (bounded wait).
std::vector<ScanEvent> collect(Receiver<ScanEvent>& rx) {
  std::vector<ScanEvent> out;
  // The 100 ms receive timeout lets the loop check the 60 s deadline even when no event arrives; a
  // hung scan thus fails the test instead of blocking it forever.
  auto deadline = std::chrono::steady_clock::now() + 60s;
  while (std::chrono::steady_clock::now() < deadline) {
    auto r = rx.recv_timeout(100ms);
    // A disconnected channel means the worker dropped its sender, which is the normal end of a
    // scan.
    if (r.disconnected()) return out;
    if (r.has_value()) out.push_back(std::move(*r.value));
  }
  // On timeout, whatever arrived so far is still returned so that the later assertions report what
  // was seen.
  ADD_FAILURE() << "scan did not finish";
  return out;
}

// Holds the cancel flag of the scan under test; cancelling_opener stores through it without a
// check, so it must point at a live flag before the worker runs.
std::atomic<bool>* g_cancel_on_list = nullptr;

using Opened = std::expected<platform::DirHandle, uint32_t>;

// Opens for real, then sets the scan's cancel flag: the walk completes, but cancelled.
Opened cancelling_opener(const platform::DirHandle* base, std::string_view relative) {
  Opened opened = platform::open_directory(base, relative);
  g_cancel_on_list->store(true);
  return opened;
}

// Refuses every folder, the root included, for permission.
Opened denying_opener(const platform::DirHandle*, std::string_view) {
  return std::unexpected(platform::HR_ACCESS_DENIED);
}

// Reports every folder, the root included, as not found.
Opened missing_opener(const platform::DirHandle*, std::string_view) {
  return std::unexpected(platform::HR_FILE_NOT_FOUND);
}

// Refuses the folder "denied" for permission and those named "starved…" for want of handles.
Opened denying_and_starving_opener(const platform::DirHandle* base, std::string_view relative) {
  // Only the last component is compared, so a folder matches by its own name at any depth.
  std::string name = std::filesystem::path(relative).filename().string();
  if (name == "denied") return std::unexpected(platform::HR_ACCESS_DENIED);
  if (name.starts_with("starved")) return std::unexpected(platform::HR_TOO_MANY_OPEN_FILES);
  return platform::open_directory(base, relative);
}

}  // namespace

TEST(ScanWorker, EventOrderRootProgressThenOneFinalEventThenClose) {
  TempTree t;
  for (int i = 0; i < 300; ++i) {
    // File i holds i bytes, so the sizes run 0 to 299 and sum to 299 * 300 / 2 = 44,850.
    t.file("g" + std::to_string(i % 12) + "/h" + std::to_string(i % 37) + "/f" + std::to_string(i), i);
  }
  auto [tx, rx] = make_channel<ScanEvent>();
  ScanHandle handle = start_scan(t.root(), std::move(tx));
  auto events = collect(rx);

  ASSERT_GE(events.size(), 2u);
  ASSERT_TRUE(std::holds_alternative<ScanEvent::Progress>(events.front().value));
  EXPECT_EQ(std::get<ScanEvent::Progress>(events.front().value).path, t.root().string());
  for (size_t i = 1; i + 1 < events.size(); ++i) {
    EXPECT_TRUE(std::holds_alternative<ScanEvent::Progress>(events[i].value));
  }
  ASSERT_TRUE(std::holds_alternative<ScanEvent::Done>(events.back().value));
  const DirNode& tree = std::get<ScanEvent::Done>(events.back().value).tree;
  EXPECT_EQ(tree.file_count, 300u);
  EXPECT_EQ(tree.total_size, 299u * 300u / 2);
  // The handle's flag reads false after a scan that ran to its end uncancelled.
  EXPECT_FALSE(handle->load());
}

TEST(ScanWorker, EmptyFolderIsDoneWithEmptyTree) {
  TempTree t;
  auto [tx, rx] = make_channel<ScanEvent>();
  start_scan(t.root(), std::move(tx));
  auto events = collect(rx);
  // With nothing below the root, only the root's Progress and the final Done are sent.
  ASSERT_EQ(events.size(), 2u);
  ASSERT_TRUE(std::holds_alternative<ScanEvent::Done>(events[1].value));
  EXPECT_EQ(std::get<ScanEvent::Done>(events[1].value).tree.total_size, 0u);
}

TEST(ScanWorker, CancelBeforeStartAndAfterTheWalkBothEndCancelled) {
  TempTree t;
  t.file("a/b", 1);
  {
    SCOPED_TRACE("flag set before the thread runs");
    auto [tx, rx] = make_channel<ScanEvent>();
    auto flag = std::make_shared<std::atomic<bool>>(true);
    // Even with the flag already set, the root's Progress goes out before Cancelled.
    std::thread(scan_worker, t.root(), std::move(tx), flag, &platform::open_directory).join();
    auto events = collect(rx);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_TRUE(std::holds_alternative<ScanEvent::Progress>(events[0].value));
    EXPECT_TRUE(std::holds_alternative<ScanEvent::Cancelled>(events[1].value));
  }
  {
    SCOPED_TRACE("flag set while the walk lists, walk completes");
    auto [tx, rx] = make_channel<ScanEvent>();
    auto flag = std::make_shared<std::atomic<bool>>(false);
    g_cancel_on_list = flag.get();
    // The flag is raised on the first open, so the walk runs through but its result ends as
    // Cancelled.
    std::thread(scan_worker, t.root(), std::move(tx), flag, &cancelling_opener).join();
    auto events = collect(rx);
    ASSERT_FALSE(events.empty());
    EXPECT_TRUE(std::holds_alternative<ScanEvent::Cancelled>(events.back().value));
  }
}

TEST(ScanWorker, UnreadableRootIsDoneWithOneSkippedAndMissingRootIsDone) {
  TempTree t;
  {
    auto [tx, rx] = make_channel<ScanEvent>();
    std::thread(scan_worker, t.root(), std::move(tx), std::make_shared<std::atomic<bool>>(false),
                &denying_opener)
        .join();
    auto events = collect(rx);
    // A refused root counts as one skipped folder with its code and leaves an empty tree.
    ASSERT_EQ(events.size(), 2u);
    auto* done = std::get_if<ScanEvent::DoneWithSkipped>(&events[1].value);
    ASSERT_NE(done, nullptr);
    EXPECT_EQ(done->skipped, 1u);
    EXPECT_EQ(done->skipped_code, platform::HR_ACCESS_DENIED);
    EXPECT_EQ(done->tree.total_size, 0u);
  }
  {
    auto [tx, rx] = make_channel<ScanEvent>();
    std::thread(scan_worker, t.root(), std::move(tx), std::make_shared<std::atomic<bool>>(false),
                &missing_opener)
        .join();
    auto events = collect(rx);
    ASSERT_EQ(events.size(), 2u);
    // A root that is not found is not counted as skipped: the scan ends with a plain Done.
    EXPECT_TRUE(std::holds_alternative<ScanEvent::Done>(events[1].value));
  }
}

TEST(ScanWorker, SkippedFoldersAreReportedByReasonAndACodeOnlyWhereItHoldsForAll) {
  struct Case {
    std::string_view name;
    std::vector<std::string> folders;
    SkippedFolders reasons;
    uint32_t code;
  };
  const Case cases[] = {
      {"permission only", {"denied"}, {.denied = 1}, platform::HR_ACCESS_DENIED},
      {"handles only", {"starved0", "starved1"}, {.no_handles = 2}, platform::HR_TOO_MANY_OPEN_FILES},
      // One wording must hold for all 31: the code names no single reason.
      {"one for permission, thirty for handles", {"denied"}, {.denied = 1, .no_handles = 30}, platform::HR_FAIL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempTree t;
    t.file("ok/x", 10);
    std::vector<std::string> folders = c.folders;
    // The thirty handle-starved folders are generated here instead of being listed in the case.
    if (c.reasons.no_handles == 30) {
      for (int i = 0; i < 30; ++i) folders.push_back("starved" + std::to_string(i));
    }
    for (const std::string& f : folders) t.file(f + "/y", 5);
    auto [tx, rx] = make_channel<ScanEvent>();
    std::thread(scan_worker, t.root(), std::move(tx), std::make_shared<std::atomic<bool>>(false),
                &denying_and_starving_opener)
        .join();
    auto events = collect(rx);
    ASSERT_FALSE(events.empty());
    auto* done = std::get_if<ScanEvent::DoneWithSkipped>(&events.back().value);
    ASSERT_NE(done, nullptr);
    EXPECT_EQ(done->skipped, c.reasons.total());
    EXPECT_EQ(done->reasons, c.reasons);
    EXPECT_EQ(done->skipped_code, c.code);
    // Each case leaves only ok/x readable, so its 10 bytes are the whole total.
    EXPECT_EQ(done->tree.total_size, 10u);
  }
}

TEST(ScanWorker, DroppedReceiverDoesNotStopOrCrashTheScan) {
  TempTree t;
  for (int i = 0; i < 50; ++i) t.file("d" + std::to_string(i) + "/f", 1);
  auto [tx, rx] = make_channel<ScanEvent>();
  auto flag = std::make_shared<std::atomic<bool>>(false);
  { Receiver<ScanEvent> gone = std::move(rx); }
  std::thread(scan_worker, t.root(), std::move(tx), flag, &platform::open_directory).join();
  SUCCEED();
}

TEST(ScanWorker, DeepTreesOfAnyShapeAreWalkedWithoutExhaustingTheStack) {
#ifdef _WIN32
  // Each open, listing and removal under Wine costs time in proportion to the depth: shallower
  // trees there, still past the system's path limit.
  constexpr size_t DEPTH = 300;
#else
  constexpr size_t DEPTH = 30'000;  // paths of 60,000 bytes
#endif
  struct Case {
    std::string_view name;
    size_t fork_every;
  };
  // A chain, and a comb, whose every level holds an empty folder beside the one that goes on.
  for (const Case& c : {Case{"chain", 0}, Case{"comb", 1}}) {
    SCOPED_TRACE(c.name);
    TempTree t(TempPlace::Memory);
    // The trailing 3 gives each level one file of 3 bytes, hence DEPTH files and 3 * DEPTH bytes;
    // the comb doubles the folder count with an empty folder per level.
    make_chain(t.root(), "d", DEPTH, c.fork_every, 3);
    auto [tx, rx] = make_channel<ScanEvent>();
    start_scan(t.root(), std::move(tx));
    auto events = collect(rx);
    ASSERT_FALSE(events.empty());
    // A plain Done is required: no folder of either shape may be skipped.
    auto* done = std::get_if<ScanEvent::Done>(&events.back().value);
    ASSERT_NE(done, nullptr);
    EXPECT_EQ(done->tree.dir_count, c.fork_every == 0 ? DEPTH : 2 * DEPTH);
    EXPECT_EQ(done->tree.file_count, DEPTH);
    EXPECT_EQ(done->tree.total_size, 3 * DEPTH);
  }
}
