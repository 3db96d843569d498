#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <variant>

#include "scan/scan_worker.h"
#include "utils/atomic_file.h"
#include "snapshot/snapshot_binary.h"
#include "snapshot/snapshot_builder.h"
#include "snapshot/snapshot_compare.h"
#include "support/temp_tree.h"
#include "utils/path_text.h"
#include "utils/utf8.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr uint64_t MIB = 1'048'576;

// The fixture trees are written as POSIX paths; on Windows the same tree sits on drive C:
// with backslashes between names, as the scanner gives it there.
fs::path native(std::string_view posix) {
#ifdef _WIN32
  std::string text = "C:" + std::string(posix);
  std::ranges::replace(text, '/', '\\');
  return path_from_utf8(text);
#else
  return path_from_utf8(posix);
#endif
}

std::string native_text(std::string_view posix) { return utf8_from_path(native(posix)); }

// Builds a folder node bottom-up: its files first, then its (finished) children.
std::shared_ptr<DirNode> folder(std::string_view posix, std::optional<int64_t> modified = 1000) {
  auto node = std::make_shared<DirNode>(native(posix));
  node->set_modified(modified);
  return node;
}

std::chrono::system_clock::time_point at(int64_t seconds) {
  return std::chrono::system_clock::time_point(std::chrono::seconds(seconds));
}

std::vector<std::string> rel_paths(const DailySnapshot& s) {
  std::vector<std::string> out;
  for (const auto& e : s.entries) out.push_back(e.rel_path);
  return out;
}

template <class T>
T receive(Receiver<T>& rx) {
  for (int i = 0; i < 600; ++i) {
    auto r = rx.recv_timeout(100ms);
    if (r.has_value()) return std::move(*r.value);
    if (r.disconnected()) break;
  }
  ADD_FAILURE() << "no reply";
  return T{};
}

DirNode scan(const fs::path& root) {
  auto [tx, rx] = make_channel<ScanEvent>();
  start_scan(root, std::move(tx));
  for (int i = 0; i < 600; ++i) {
    auto r = rx.recv_timeout(100ms);
    if (r.has_value()) {
      if (auto* done = std::get_if<ScanEvent::Done>(&r.value->value)) return std::move(done->tree);
    } else if (r.disconnected()) {
      break;
    }
  }
  ADD_FAILURE() << "scan did not finish";
  return DirNode(root);
}

}  // namespace

TEST(SnapshotBuilder, RowsTreeThresholdAndHead) {
  auto deeper = folder("/data/Sub/Old/Deep/Deeper");
  auto deep = folder("/data/Sub/Old/Deep");
  deep->add_child(deeper);
  auto old = folder("/data/Sub/Old", 1'600'000'000);
  old->add_file("kept.iso", 10 * MIB, 5);
  old->add_file("small.bin", 10 * MIB - 1, 6);
  old->add_child(deep);
  auto sub = folder("/data/Sub");
  sub->add_child(old);
  auto other_case = folder("/DATA/Sub2");
  auto elsewhere = folder("/elsewhere/X");
  DirNode root(native("/data"));
  root.add_file("root.txt", 50 * MIB, 1);
  root.add_child(sub);
  root.add_child(other_case);
  root.add_child(elsewhere);

  DailySnapshot s = build_daily_snapshot(root, native_text("/data"), 3, -5, 10, at(1'700'000'000) + 999ms);
#ifdef _WIN32
  EXPECT_EQ(s.drive, "c_data");
#else
  EXPECT_EQ(s.drive, "_data");
#endif
  EXPECT_EQ(s.timestamp, 1'700'000'000u);
  EXPECT_EQ(s.total_size, root.total_size);
  EXPECT_EQ(s.skipped, 3u);
  EXPECT_EQ(s.skipped_code, -5);
  EXPECT_EQ(rel_paths(s), (std::vector<std::string>{"Sub", "Sub\\Old", "Sub\\Old\\Deep", "Sub2", "X"}));
  EXPECT_EQ(s.entries[1].total_size, old->total_size);
  EXPECT_EQ(s.entries[1].file_count, 2u);

  ASSERT_EQ(s.tree.size(), 3u);
  const SnapDir o = s.tree[0].children.at(0).to_snapdir();
  EXPECT_EQ(o.name, "Old");
  EXPECT_EQ(o.modified, 1'600'000'000u);
  EXPECT_EQ(o.files, (std::vector<SnapFile>{{"kept.iso", 10 * MIB, 5}}));
  EXPECT_EQ(o.children.at(0).children.at(0).name, "Deeper") << "the tree keeps every level";

  DailySnapshot all = build_daily_snapshot(root, native_text("/data/"), 0, 0, 0, at(5));
  EXPECT_EQ(all.tree[0].children[0].files.size(), 2u);
  EXPECT_EQ(rel_paths(all), rel_paths(s));
  EXPECT_EQ(build_daily_snapshot(root, native_text("/data"), 0, 0, 10, at(-1)).timestamp, 1u);
}

TEST(SnapshotBuilder, PrefixOfTheFileSystemRoot) {
  auto lib = folder("/usr/lib");
  auto usr = folder("/usr");
  usr->add_child(lib);
  DirNode root(native("/"));
  root.add_child(usr);
  DailySnapshot s = build_daily_snapshot(root, native_text("/"), 0, 0, 10, at(1));
#ifdef _WIN32
  EXPECT_EQ(s.drive, "C");
#else
  EXPECT_EQ(s.drive, "_");
#endif
  EXPECT_EQ(rel_paths(s), (std::vector<std::string>{"usr", "usr\\lib"}));
}

TEST(SnapshotBuilder, CutsOnlyWhereLowerCasingKeptTheBytes) {
  // "İ" grows by a byte when lower-cased; the cut must never fall inside a character.
  auto exact = folder("/İx/Sub");
  auto lowered = folder("/i\xCC\x87x/Sub");
  // A name that is no valid text: stray bytes on Linux, an unpaired surrogate on Windows.
#ifdef _WIN32
  auto broken = std::make_shared<DirNode>(native("/İx") / fs::path(L"B\xD800"));
#else
  auto broken = folder("/İx/B\xFF");
#endif
  DirNode root(native("/İx"));
  root.add_child(exact);
  root.add_child(lowered);
  root.add_child(broken);
  DailySnapshot s = build_daily_snapshot(root, native_text("/İx"), 0, 0, 10, at(1));
  EXPECT_EQ(rel_paths(s), (std::vector<std::string>{"Sub", "Sub", "B\uFFFD"}));
  for (const auto& e : s.entries) EXPECT_TRUE(is_valid_utf8(e.rel_path)) << e.rel_path;
  EXPECT_TRUE(is_valid_utf8(s.tree[2].name));
  EXPECT_TRUE(read_snapshot_binary(write_snapshot_binary(s)).has_value());
}

TEST(SnapshotBuilder, ATreeDeeperThanAnyStackIsBuiltAndWrittenWhole) {
  // Recursing once per level over this many would overflow any thread's stack.
  constexpr size_t LEVELS = 200'000;
  std::vector<std::shared_ptr<DirNode>> chain{folder("/data")};
  for (size_t i = 0; i < LEVELS; ++i) chain.push_back(std::make_shared<DirNode>(*chain.back(), "d"));
  chain.back()->add_file("big.iso", 20 * MIB, 7);
  for (size_t i = chain.size() - 1; i > 0; --i) chain[i - 1]->add_child(chain[i]);

  DailySnapshot s = build_daily_snapshot(*chain[0], native_text("/data"), 0, 0, 10, at(5));
  ASSERT_EQ(s.tree.folders().size(), LEVELS);
  EXPECT_EQ(s.tree.folders().front().end, LEVELS);
  EXPECT_EQ(s.tree.folders().back().file_count, 1u) << "the kept file sits at the bottom";
  EXPECT_EQ(s.tree.folders().back().size, 20 * MIB);

  std::vector<uint8_t> body = write_snapshot_binary(s);
  const size_t per_level = 8 + 1 + 8 + 1 + 8 + 8;  // name "d", size, no time, two list counts
  const size_t file = 8 + 7 + 8 + 9;
  const size_t rows = 3 * (8 + 8 + 8) + 1 + 3 + 5;  // the folders one, two and three deep
  const size_t head = 8 + s.drive.size() + 8 + 8 + 4 + 4 + 8 + rows;
  EXPECT_EQ(body.size(), head + 8 + LEVELS * per_level + file);
  auto back = read_snapshot_binary(body);
  ASSERT_FALSE(back.has_value()) << "readers stop at MAX_SNAPSHOT_DEPTH levels";
  EXPECT_NE(back.error().find("nested"), std::string::npos) << back.error();
}

TEST(SnapshotBuilder, SaveWorkerWritesReplacesAndReportsFailures) {
  TempTree t;
  DailySnapshot s;
  s.drive = "_data";
  s.timestamp = 1'700'000'000;
  s.total_size = 13'249'974'108;
  s.tree = {SnapDir{"A", 1, 2, {}, {}}};
  const fs::path dir = t.root() / "app" / "snapshots";

  auto [tx, rx] = make_channel<SnapshotSaveReport>();
  save_snapshot_worker(s, tx, dir);
  auto report = receive(rx);
  ASSERT_TRUE(report.has_value()) << report.error();
  const fs::path file = dir / "_data_1700000000_12D34.snap";
  EXPECT_EQ(read_file_bytes(file).value(), write_snapshot_binary(s));

  s.tree.clear();  // same second, same label: the later save replaces the earlier
  save_snapshot_worker(s, tx, dir);
  ASSERT_TRUE(receive(rx).has_value());
  EXPECT_EQ(load_snapshot(file).value(), s);

  t.file("blocked", 1);
  save_snapshot_worker(s, tx, t.root() / "blocked" / "snapshots");
  auto failed = receive(rx);
  ASSERT_FALSE(failed.has_value());
  EXPECT_FALSE(failed.error().empty());

  auto [gone_tx, gone_rx] = make_channel<SnapshotSaveReport>();
  { auto dropped = std::move(gone_rx); }
  save_snapshot_worker(s, gone_tx, dir);  // nobody listens: the report is dropped quietly
}

TEST(SnapshotBuilder, SnapshotOfARealScanReloadsAndCompares) {
  TempTree t;
  t.file("data/keep/big.bin", 11 * MIB);
  t.file("data/keep/grow.bin", 12 * MIB);
  t.file("data/gone/old.bin", 20 * MIB);
  t.file("data/keep/tiny.txt", 5);
  const fs::path root = t.root() / "data";
  const fs::path dir = t.root() / "snapshots";

  DailySnapshot before = build_daily_snapshot(scan(root), utf8_from_path(root), 0, 0, 10, at(1'700'000'000));
  fs::remove_all(root / "gone");
  t.file("data/keep/grow.bin", 30 * MIB);
  t.file("data/new/n.bin", 15 * MIB);
  DailySnapshot after = build_daily_snapshot(scan(root), utf8_from_path(root), 0, 0, 10, at(1'700'086'400));

  auto [tx, rx] = make_channel<SnapshotSaveReport>();
  save_snapshot_worker(before, tx, dir);
  save_snapshot_worker(after, tx, dir);
  ASSERT_TRUE(receive(rx).has_value());
  ASSERT_TRUE(receive(rx).has_value());

  auto listed = list_snapshots(dir, snapshot_key_for_path(utf8_from_path(root)));
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(load_snapshot(listed[0].path).value(), after);
  EXPECT_EQ(load_snapshot(listed[1].path).value(), before);

  auto [ctx, crx] = make_channel<ComparisonReply>();
  compare_snapshots_worker(ctx, listed[0].path, listed[1].path);
  auto reply = receive(crx);
  auto* loaded = std::get_if<ComparisonReply::Loaded>(&reply.value);
  ASSERT_NE(loaded, nullptr);
  const auto& files = loaded->comparison.file_changes;
  ASSERT_EQ(files.size(), 3u);
  EXPECT_EQ(files[0].name, "old.bin");
  EXPECT_EQ(files[0].delta, -20 * static_cast<int64_t>(MIB));
  EXPECT_EQ(files[1].name, "grow.bin");
  EXPECT_EQ(files[1].delta, 18 * static_cast<int64_t>(MIB));
  EXPECT_EQ(files[2].name, "n.bin");
  EXPECT_EQ(loaded->comparison.dir_changes.size(), 3u);
}
