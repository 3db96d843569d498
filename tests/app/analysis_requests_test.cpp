// The analysis requests end to end against the loopback test server: Analyze, Tick, the
// cached answer, the fallback answer, and answers filed under their own targets.
#include <gtest/gtest.h>

#include <thread>

#include "ai_analyzer/test_server.h"
#include "app/view/analysis_answer.h"
#include "app/app_state.h"
#include "app/update.h"
#include "file_ops/file_system_ops.h"
#include "support/app_fixture.h"
#include "support/temp_tree.h"
#include "snapshot/snapshot_binary.h"
#include "utils/atomic_file.h"
#include "utils/path_text.h"

namespace {

using namespace std::chrono_literals;

// Only path, name and size are set; the other fields keep their defaults.
CleanupItem candidate(std::string path, std::string name, uint64_t size) {
  CleanupItem c;
  c.path = std::move(path);
  c.name = std::move(name);
  c.size = size;
  return c;
}

// The token is 32 hex digits of mixed case, which is_valid_service_token accepts.
// allow_loopback_http lets the test server's plain-http address through.
ServiceConnection loopback(const TestServer& server) {
  ServiceConnection c;
  c.settings = {server.base_url(), "0123456789abcdef0123456789ABCDEF"};
  c.options.allow_loopback_http = true;
  c.options.timeout = 10s;
  return c;
}

// In test mode, Refresh fills /virtual/home with a generated tree, so the paths used below exist
// in the state.
AppState make_state(const TempTree& t) {
  AppState s = make_test_state(t, "/virtual/home", /*test_mode=*/true);
  update(s, Message::Refresh{});  // the generated tree of the test mode
  return s;
}

// The first Analyze starts a request, and a second press while it is pending starts none. Once the
// answer is cached under the path, a later Analyze is answered from the cache without opening a
// channel.
TEST(Analysis, FolderAnswerIsCachedAndShownAgainWithoutARequest) {
  TempTree t;
  AppState s = make_state(t);
  TestServer server({200, R"({"text":"Keep it.","model":"m-1"})"});
  s.services.service_connection = loopback(server);
  s.details_path = "/virtual/home/fake_dir_007";
  update(s, Message::AnalyzeFolder{});
  EXPECT_TRUE(s.folder_analysis.is_loading());
  update(s, Message::AnalyzeFolder{});  // refused while pending
  // The receiver empties once the answer, or its failure, has been taken on a Tick.
  tick_until(s, [&] { return !s.folder_analysis_rx; });
  EXPECT_EQ(s.folder_analysis, AnalysisState{AnalysisState::Done{}});
  const ServerResponse* answer = s.analysis_cache.get("/virtual/home/fake_dir_007");
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(answer->text, "Keep it.");
  auto request = server.request();
  ASSERT_TRUE(request);
  EXPECT_NE(request->body.find("fake_dir_007"), std::string::npos);

  s.folder_analysis = AnalysisState{};
  // No receiver afterwards shows that no request was sent.
  update(s, Message::AnalyzeFolder{});  // the cache answers; the server is gone
  EXPECT_EQ(s.folder_analysis, AnalysisState{AnalysisState::Done{}});
  EXPECT_FALSE(s.folder_analysis_rx);
}

// Text that is only whitespace becomes the local fallback answer, with model "local-fallback". It
// is filed under the path asked about, not the one shown when the answer arrives, and the pane,
// which now shows another item, stays empty.
TEST(Analysis, BlankAnswerBecomesTheFallbackFiledUnderTheAskedTarget) {
  TempTree t;
  AppState s = make_state(t);
  TestServer server({200, R"({"text":" \n\t ","model":"m-1"})"});
  s.services.service_connection = loopback(server);
  s.details_path = "/virtual/home/fake_file_003.dat";
  update(s, Message::AnalyzeFolder{});
  ASSERT_TRUE(s.folder_analysis_rx);
  // The user clicks another row before the answer comes.
  s.details_path = "/virtual/home/fake_dir_001";
  s.folder_analysis = AnalysisState{};
  s.analysis_path.reset();
  tick_until(s, [&] { return !s.folder_analysis_rx; });
  EXPECT_EQ(s.analysis_cache.get("/virtual/home/fake_dir_001"), nullptr);
  const ServerResponse* answer = s.analysis_cache.get("/virtual/home/fake_file_003.dat");
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(answer->model, "local-fallback");
  // The evidence lines come from the generated tree; the size text is 8.0 MB.
  EXPECT_NE(answer->text.find("File name: fake_file_003.dat\nType: .dat\nSize: 8.0 MB\n"
                              "Path: /virtual/home/fake_file_003.dat"),
            std::string::npos);
  EXPECT_EQ(s.folder_analysis, AnalysisState{});  // the pane shows another item
}

// The fallback has four sections: purpose, whether the item can be deleted, evidence, and a
// suggestion. The type is the last extension in lowercase, or "-".
TEST(Analysis, FallbackTextAndType) {
  ServerResponse r = fallback_answer(Language::English, "Report.PDF", fallback_type_text("Report.PDF"), "-", "/x/Report.PDF");
  EXPECT_EQ(r.text,
            "Purpose\nReport.PDF\n\nCan it be deleted\nThe cloud AI returned no detailed content. Judge by "
            "the file source first: do not delete it directly if it belongs to active software, a VM, a "
            "game, or a system directory. If it is a leftover download, old installer, cache, or already "
            "backed up file, cleanup may be considered.\n\nEvidence\nFile name: Report.PDF\nType: .pdf\n"
            "Size: -\nPath: /x/Report.PDF\n\nSuggestion\nOpen its location first and verify the owning app "
            "and recent usage. If unsure, move it to a temporary folder or keep a backup before deleting.");
  // Only the last dot counts. A trailing dot gives "."; a name starting with a dot, a name with no
  // dot, and ".." give "-".
  for (auto [name, type] : std::vector<std::pair<std::string, std::string>>{
           {"a.tar.gz", ".gz"}, {"notes.", "."}, {".gitignore", "-"}, {"Makefile", "-"}, {"..", "-"}}) {
    EXPECT_EQ(fallback_type_text(name), type) << name;
  }
  // The Traditional Chinese answer uses its own labels for name and type.
  EXPECT_NE(fallback_answer(Language::TraditionalChinese, "a", "-", "-", "p").text.find("檔案名稱：a\n類型：-"),
            std::string::npos);
}

// The answer is filed under the candidate's path at request time, even though a new scan replaced
// the list before it arrived.
TEST(Analysis, CandidateAnswerIsFiledUnderTheCandidateAskedAbout) {
  TempTree t;
  AppState s = make_state(t);
  TestServer server({200, R"({"text":"Cache.","model":"m"})"});
  s.services.service_connection = loopback(server);
  s.advisor_items = {candidate("/tmp/a", "a", 5)};
  update(s, Message::SelectCleanupItemForAnalysis{0});
  update(s, Message::AnalyzeCleanupItem{});
  ASSERT_TRUE(s.item_analysis_rx);
  s.advisor_items = {candidate("/tmp/b", "b", 7)};  // a new scan
  tick_until(s, [&] { return !s.item_analysis_rx; });
  EXPECT_EQ(s.item_analysis, AnalysisState{AnalysisState::Done{}});
  EXPECT_TRUE(s.item_analysis_cache.contains("/tmp/a"));
  EXPECT_FALSE(s.item_analysis_cache.contains("/tmp/b"));
}

// The selected folder's full path joins the timeline key "C" and the relative path with one
// backslash. Only direct children are listed: "Users\A" is listed, but "Users\A\X", a grandchild,
// is not, and neither is "UsersX", which only shares a prefix.
TEST(Analysis, ComparisonAnswerUnderTheRootRelativePathWithOneSeparator) {
  TempTree t;
  AppState s = make_state(t);
  TestServer server({200, R"({"text":"Grew.","model":"m"})"});
  s.services.service_connection = loopback(server);
  s.timeline_key = "C";
  s.comparison = SnapshotComparison{};
  s.comparison->dir_changes = {change_row("Users", "Users", 2),
                               change_row("Users\\A", "A", -9),
                               change_row("Users\\A\\X", "X", 99),
                               change_row("UsersX", "UsersX", 50)};
  update(s, Message::SelectChangeFolder{"Users"});
  update(s, Message::AnalyzeChange{});
  ASSERT_TRUE(s.comparison_analysis_rx);
  tick_until(s, [&] { return !s.comparison_analysis_rx; });
  EXPECT_EQ(s.comparison_analysis, AnalysisState{AnalysisState::Done{}});
  ASSERT_TRUE(s.comparison_analysis_cache.contains("Users"));
  auto request = server.request();
  ASSERT_TRUE(request);
  // In JSON one backslash is written as two, which is why the raw string holds two.
  EXPECT_NE(request->body.find(R"("full_path":"C:\\Users")"), std::string::npos) << request->body;
  EXPECT_NE(request->body.find(R"([["A",-9]])"), std::string::npos) << request->body;
}

// The full path is the root the key stands for plus the relative path with slashes. A shortened
// file key takes the root from the loaded snapshot's drive key. Each case uses a fresh tree, state
// and server.
TEST(Analysis, ComparisonFullPathIsTheRootExactly) {
  std::string long_root = "/srv";
  for (int i = 0; i < 40; ++i) long_root += "/folder_" + std::to_string(i);
  const std::string long_key = snapshot_key_for_path(long_root);
  struct Case {
    std::string name, timeline_key, stored_key, full_path;
  };
  const Case cases[] = {
      {"an underscore stays", snapshot_key_for_path("/home/u/my_proj"), "", "/home/u/my_proj/Users/A"},
      {"a shortened key takes the loaded snapshot's", snapshot_file_key(long_key), long_key,
       long_root + "/Users/A"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempTree t;
    AppState s = make_state(t);
    TestServer server({200, R"({"text":"Grew.","model":"m"})"});
    s.services.service_connection = loopback(server);
    s.timeline_key = c.timeline_key;
    s.snapshot_a = DailySnapshot{};
    s.snapshot_a->drive = c.stored_key;
    s.comparison = SnapshotComparison{};
    s.comparison->dir_changes = {change_row("Users", "Users", 2), change_row("Users\\A", "A", -9)};
    update(s, Message::SelectChangeFolder{"Users\\A"});
    update(s, Message::AnalyzeChange{});
    tick_until(s, [&] { return !s.comparison_analysis_rx; });
    auto request = server.request();
    ASSERT_TRUE(request);
    EXPECT_NE(request->body.find("\"full_path\":\"" + c.full_path + "\""), std::string::npos) << request->body;
  }
}

// A snapshot of `root` whose only folder, Documents, holds `documents` bytes.
void save_snapshot_of(const AppState& s, const std::string& root, uint64_t timestamp, uint64_t documents) {
  // The drive is the key of `root`, so compare() below finds the snapshot by that key.
  DailySnapshot snapshot;
  snapshot.drive = snapshot_key_for_path(root);
  snapshot.timestamp = timestamp;
  snapshot.total_size = documents;
  snapshot.tree = {SnapDir{"Documents", documents, {}, {}, {}}};
  // The snapshot directory may not exist yet in a fresh state.
  std::filesystem::create_directories(s.snapshot_dir);
  auto path = s.snapshot_dir / path_from_utf8(snapshot_file_name(snapshot));
  // write_file_replacing must succeed; otherwise the comparisons below would find no snapshot.
  ASSERT_TRUE(write_file_replacing(path, write_snapshot_binary(snapshot)));
}

// Compares the `newer`-th and the `older`-th snapshot of `root`, newest first.
void compare(AppState& s, const std::string& root, size_t newer, size_t older) {
  // The key selected is the file form of the root's key, the same one the snapshot was written
  // under.
  update(s, Message::SelectSnapshotKey{snapshot_file_key(snapshot_key_for_path(root))});
  update(s, Message::ChooseNewerSnapshot{newer});
  update(s, Message::ChooseOlderSnapshot{older});
  update(s, Message::CompareSnapshots{});
  tick_until(s, [&] { return !s.comparison_rx; });
  ASSERT_TRUE(s.comparison);
}

// Asks about Documents of the shown comparison; the service answers `text`. The server is
// kept until the answer is taken.
std::shared_ptr<TestServer> ask_about_documents(AppState& s, const std::string& text, bool wait = true) {
  // The text is pasted into the JSON unescaped, so it must hold no quote or backslash. The shared
  // pointer lets a caller keep the server alive while an answer is still on its way.
  auto server = std::make_shared<TestServer>(CannedReply{200, R"({"text":")" + text + R"(","model":"m"})"});
  s.services.service_connection = loopback(*server);
  update(s, Message::SelectChangeFolder{"Documents"});
  update(s, Message::AnalyzeChange{});
  EXPECT_TRUE(s.comparison_analysis_rx);
  if (wait) tick_until(s, [&] { return !s.comparison_analysis_rx; });
  return server;
}

// The answers the report of the shown comparison would print, by folder.
std::map<std::string, ServerResponse> report_answers(AppState& s) {
  // ExportReport collects the answers in export_pending before a file is chosen; they are copied,
  // and then the choice is cancelled so nothing is written.
  update(s, Message::ExportReport{});
  EXPECT_TRUE(s.export_pending);
  if (!s.export_pending) return {};
  auto answers = s.export_pending->request.answers;
  update(s, Message::ReportFileChosen{std::nullopt});
  tick_until(s, [&] { return !s.export_rx; });
  return answers;
}

}  // namespace

// Two roots each have a folder Documents: an answer about alpha's is never shown, copied or
// reported with beta's, nor with alpha's on other dates; a late one is dropped.
TEST(Analysis, AnAnswerBelongsToTheComparisonItWasAskedAbout) {
  // Alpha's Documents holds 1, 2 and 3 MiB over three days, and beta's holds 5 and 4 MiB over two.
  TempTree t;
  AppState s = make_state(t);
  const std::string alpha = t.dir("srv/alpha").string();
  const std::string beta = t.dir("srv/beta").string();
  save_snapshot_of(s, alpha, 1'700'000'000, 1 << 20);
  save_snapshot_of(s, alpha, 1'700'086'400, 2 << 20);
  save_snapshot_of(s, alpha, 1'700'172'800, 3 << 20);
  save_snapshot_of(s, beta, 1'700'000'000, 5 << 20);
  save_snapshot_of(s, beta, 1'700'086'400, 4 << 20);
  update(s, Message::ShowHistory{});

  // Indexes count from newest, so 0 and 2 compare alpha's newest and oldest snapshots.
  compare(s, alpha, 0, 2);
  ask_about_documents(s, "alpha grew");
  ASSERT_NE(s.comparison_answer("Documents"), nullptr);
  EXPECT_EQ(s.comparison_answer("Documents")->text, "alpha grew");
  EXPECT_EQ(report_answers(s).size(), 1u);

  // Beta has a folder of the same name, yet nothing of alpha's shows for it.
  compare(s, beta, 0, 1);
  update(s, Message::SelectChangeFolder{"Documents"});
  EXPECT_EQ(s.comparison_answer("Documents"), nullptr);
  EXPECT_TRUE(report_answers(s).empty()) << "beta's report holds alpha's answer";

  // Another pair of dates for alpha is another comparison, so it has no answer either.
  compare(s, alpha, 0, 1);  // the same root on other dates
  EXPECT_EQ(s.comparison_answer("Documents"), nullptr);
  EXPECT_TRUE(report_answers(s).empty());

  // An answer that comes after another root was chosen is about a comparison gone.
  auto server = ask_about_documents(s, "late", /*wait=*/false);
  // Selecting beta's key before the answer comes means the answer must be dropped when it arrives.
  update(s, Message::SelectSnapshotKey{snapshot_file_key(snapshot_key_for_path(beta))});
  tick_until(s, [&] { return !s.comparison_analysis_rx; });
  compare(s, beta, 0, 1);
  EXPECT_TRUE(report_answers(s).empty()) << "the late answer was filed with beta's comparison";
}

// While a folder request runs, Analyze is refused for every item, so the pane shows it
// refused: loading, with the running item named where another is shown. Its answer then
// frees the button for the next item.
TEST(Analysis, AnalyzeWhileAnotherRequestIsPendingIsShownAsRefused) {
  // The answer frees the button, and a press for the other item then starts its own request.
  TempTree t;
  AppState s = make_state(t);
  TestServer server({200, R"({"text":"Keep it.","model":"m-1"})"});
  s.services.service_connection = loopback(server);
  const std::string asked = "/virtual/home/fake_dir_007";
  const std::string other = "/virtual/home/fake_dir_001";
  update(s, Message::RowClicked{Path(asked)});
  update(s, Message::AnalyzeFolder{});
  ASSERT_TRUE(s.folder_analysis_rx);
  update(s, Message::RowClicked{Path(other)});
  // With another row shown, the pane shows the running request as loading and names the item it is
  // for.
  EXPECT_TRUE(s.shown_folder_analysis().is_loading());
  EXPECT_EQ(s.folder_analysis_elsewhere(), asked);
  update(s, Message::RowClicked{Path(asked)});
  EXPECT_TRUE(s.shown_folder_analysis().is_loading()) << "its own request, still running";
  EXPECT_EQ(s.folder_analysis_elsewhere(), std::nullopt);

  update(s, Message::RowClicked{Path(other)});
  // The version moving after the answer is what makes the pane redraw.
  uint64_t version = s.details_version;
  tick_until(s, [&] { return !s.folder_analysis_rx; });
  EXPECT_GT(s.details_version, version) << "the pane is drawn again with Analyze enabled";
  EXPECT_FALSE(s.shown_folder_analysis().is_loading());
  EXPECT_NE(s.analysis_cache.get(asked), nullptr);
  TestServer next({200, R"({"text":"Other.","model":"m-1"})"});
  s.services.service_connection = loopback(next);
  update(s, Message::AnalyzeFolder{});
  EXPECT_TRUE(s.folder_analysis_rx) << "the press for the other item runs";
  tick_until(s, [&] { return !s.folder_analysis_rx; });
  ASSERT_NE(s.analysis_cache.get(other), nullptr);
  EXPECT_EQ(s.analysis_cache.get(other)->text, "Other.");
}

// A candidate's answer is filed under the key the pane looks it up by: the path as stored.
// Two names that a lossy form makes one stay apart.
TEST(Analysis, CandidateAnswersAreFiledAndFoundUnderOneFormOfThePath) {
  // In each case the two paths differ only in bytes that do not form valid UTF-8 or in their
  // replacement character, so any lossy conversion would merge them.
  struct Case {
    std::string_view name;
    std::string asked;
    std::string sibling;
  };
  const Case cases[] = {{"bytes that are no UTF-8", "/tmp/caf\xE9", "/tmp/caf\xE8"},
                        {"no UTF-8 against its replacement", "/tmp/caf\xE9", "/tmp/caf\uFFFD"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempTree t;
    AppState s = make_state(t);
    TestServer server({200, R"({"text":"Cache.","model":"m"})"});
    s.services.service_connection = loopback(server);
    s.advisor_items = {candidate(c.asked, "a", 5), candidate(c.sibling, "b", 7)};
    update(s, Message::SelectCleanupItemForAnalysis{0});
    update(s, Message::AnalyzeCleanupItem{});
    tick_until(s, [&] { return !s.item_analysis_rx; });
    // The cache key is utf8_from_path of the stored path, and candidate_answer_key gives that same
    // form.
    EXPECT_TRUE(s.item_analysis_cache.contains(utf8_from_path(s.advisor_items[0].path)));
    EXPECT_EQ(candidate_answer_key(s.advisor_items[0].path), utf8_from_path(s.advisor_items[0].path));
    update(s, Message::SelectCleanupItemForAnalysis{1});
    TestServer other({200, R"({"text":"Other.","model":"m"})"});
    s.services.service_connection = loopback(other);
    // A new receiver proves that the sibling did not hit the first candidate's cache entry.
    update(s, Message::AnalyzeCleanupItem{});
    EXPECT_TRUE(s.item_analysis_rx) << "the sibling was taken for the candidate asked about";
    tick_until(s, [&] { return !s.item_analysis_rx; });
  }
}

// The system disk here is the file system mounted at "/"; another mount is not it.
class MountsOps : public FileSystemOps {
 public:
  // Items under fake_dir_007 are reported on /mnt/data; everything else is on "/", the system
  // disk.
  std::optional<platform::MountInfo> mount_of(const std::filesystem::path& item) const override {
    bool data = item.native().starts_with("/virtual/home/fake_dir_007");
    return platform::MountInfo{data ? "/mnt/data" : "/", "ext4", false};
  }
};

TEST(Analysis, TheSystemDiskIsTheRootMountAndTheFallbackNamesAFolderWithATrailingSlash) {
  TempTree t;
  AppState s = make_state(t);
  s.file_system = std::make_shared<MountsOps>();
  // Every environment lookup answers nothing, so no variable of the running process reaches the
  // state.
  s.services.get_env = [](const char*) -> std::optional<std::string> { return std::nullopt; };
  struct Case {
    std::string target;
    bool system;
  };
  // A folder on "/" is a system-drive request even with a trailing slash; fake_dir_007 is on
  // another mount.
  for (const Case& c : {Case{"/virtual/home/fake_dir_001/", true}, Case{"/virtual/home/fake_dir_007", false}}) {
    SCOPED_TRACE(c.target);
    // The blank answer forces the fallback, whose name is checked after the loop.
    TestServer server({200, R"({"text":" ","model":"m"})"});
    s.services.service_connection = loopback(server);
    s.details_path = c.target;
    s.folder_analysis = AnalysisState{};
    update(s, Message::AnalyzeFolder{});
    tick_until(s, [&] { return !s.folder_analysis_rx; });
    auto request = server.request();
    ASSERT_TRUE(request);
    std::string flag = c.system ? R"("is_system_drive":true)" : R"("is_system_drive":false)";
    EXPECT_NE(request->body.find(flag), std::string::npos) << request->body;
  }
  const ServerResponse* answer = s.analysis_cache.get("/virtual/home/fake_dir_001/");
  ASSERT_NE(answer, nullptr);
  // The name shown drops the trailing slash of the path asked about.
  EXPECT_NE(answer->text.find("File name: fake_dir_001\n"), std::string::npos) << answer->text;
}
