/*
 * Tests that build_daily_snapshot turns a DirNode tree into a DailySnapshot. The snapshot carries
 * a drive label, a timestamp in whole seconds, folder rows down to three levels, and a tree that
 * keeps every level but only the files at or above a size threshold. Helpers build fixture nodes
 * with native paths, poll channels for at most a minute, and run a real scan. Later tests pass
 * snapshots through save_snapshot_worker, list_snapshots, load_snapshot and
 * compare_snapshots_worker. They also check that the binary body round-trips, including names that
 * are not valid UTF-8 and a body in an older layout.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <variant>

#include "scan/scan_worker.h"
#include "utils/atomic_file.h"
#include "snapshot/snapshot_binary.h"
#include "snapshot/snapshot_builder.h"
#include "snapshot/snapshot_compare.h"
#include "snapshot/snapshot_names.h"
#include "support/kept_text.h"
#include "support/temp_tree.h"
#include "utils/path_text.h"
#include "utils/utf8.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// One mebibyte (2^20 bytes); file sizes and thresholds in these tests are multiples of it.
constexpr uint64_t MIB = 1'048'576;

// The fixture trees are written as POSIX paths; on Windows the same tree sits on drive C:
// with backslashes between names, as the scanner gives it there.
fs::path native(std::string_view posix) {
#ifdef _WIN32
  // On Windows "/data" becomes "C:\data", so expectations such as the drive label "c_data" follow
  // from the drive letter.
  std::string text = "C:" + std::string(posix);
  std::ranges::replace(text, '/', '\\');
  return path_from_utf8(text);
#else
  return path_from_utf8(posix);
#endif
}

// build_daily_snapshot takes the root prefix as UTF-8 text, so the fixture path is converted back
// from its native form.
std::string native_text(std::string_view posix) { return utf8_from_path(native(posix)); }

// Builds a folder node bottom-up: its files first, then its (finished) children.
std::shared_ptr<DirNode> folder(std::string_view posix, std::optional<int64_t> modified = 1000) {
  auto node = std::make_shared<DirNode>(native(posix));
  // Fixture folders default to a modification time of 1000; the tests that check times pass their
  // own.
  node->set_modified(modified);
  return node;
}

// Negative seconds give a time before the epoch, which is used to probe how the builder clamps
// timestamps.
std::chrono::system_clock::time_point at(int64_t seconds) {
  return std::chrono::system_clock::time_point(std::chrono::seconds(seconds));
}

// Keeps the rows in their order, so comparisons also check the order the builder writes them in.
std::vector<std::string> rel_paths(const DailySnapshot& s) {
  std::vector<std::string> out;
  for (const auto& e : s.entries) out.push_back(e.rel_path);
  return out;
}

template <class T>
T receive(Receiver<T>& rx) {
  // 600 polls of 100 ms give a one-minute bound; a disconnected channel ends the wait early
  // instead of spinning.
  for (int i = 0; i < 600; ++i) {
    auto r = rx.recv_timeout(100ms);
    if (r.has_value()) return std::move(*r.value);
    if (r.disconnected()) break;
  }
  // The failure is recorded and a default T is returned, so the calling test fails without
  // hanging.
  ADD_FAILURE() << "no reply";
  return T{};
}

DirNode scan(const fs::path& root) {
  auto [tx, rx] = make_channel<ScanEvent>();
  start_scan(root, std::move(tx));
  // Events other than Done are skipped; only the finished tree is returned.
  for (int i = 0; i < 600; ++i) {
    auto r = rx.recv_timeout(100ms);
    if (r.has_value()) {
      if (auto* done = std::get_if<ScanEvent::Done>(&r.value->value)) return std::move(done->tree);
    } else if (r.disconnected()) {
      break;
    }
  }
  ADD_FAILURE() << "scan did not finish";
  // An empty node for the root lets the test go on after the recorded failure.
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

  // 3 and -5 pass straight through as skipped and skipped_code. A threshold of 10 keeps kept.iso
  // at exactly 10 MiB and drops small.bin, which is one byte short. The extra 999 ms is truncated
  // away.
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
  // Rows stop at three levels, so Deeper is absent. The folders outside the "/data" prefix still
  // come out under their last names, "Sub2" and "X".
  EXPECT_EQ(rel_paths(s), (std::vector<std::string>{"Sub", "Sub\\Old", "Sub\\Old\\Deep", "Sub2", "X"}));
  EXPECT_EQ(s.entries[1].total_size, old->total_size);
  // The row counts both files in Old, even though the tree keeps only one of them.
  EXPECT_EQ(s.entries[1].file_count, 2u);

  ASSERT_EQ(s.tree.size(), 3u);
  // tree[0] is Sub, and its first child is Old.
  const SnapDir o = s.tree[0].children.at(0).to_snapdir();
  EXPECT_EQ(o.name, "Old");
  EXPECT_EQ(o.modified, 1'600'000'000u);
  EXPECT_EQ(o.files, (std::vector<SnapFile>{{"kept.iso", 10 * MIB, 5}}));
  EXPECT_EQ(o.children.at(0).children.at(0).name, "Deeper") << "the tree keeps every level";

  // A trailing separator on the prefix gives the same rows, and a threshold of 0 keeps every file.
  DailySnapshot all = build_daily_snapshot(root, native_text("/data/"), 0, 0, 0, at(5));
  EXPECT_EQ(all.tree[0].children[0].files.size(), 2u);
  EXPECT_EQ(rel_paths(all), rel_paths(s));
  // A time before the epoch is stored as timestamp 1.
  EXPECT_EQ(build_daily_snapshot(root, native_text("/data"), 0, 0, 10, at(-1)).timestamp, 1u);
}

TEST(SnapshotBuilder, PrefixOfTheFileSystemRoot) {
  auto lib = folder("/usr/lib");
  auto usr = folder("/usr");
  usr->add_child(lib);
  DirNode root(native("/"));
  root.add_child(usr);
  // With the file-system root as the prefix, rows still start at the first folder name, with no
  // leading separator.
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
  // This spelling matches the root only after lower-casing changes its byte length; both folders
  // are still expected to come out as "Sub".
  auto lowered = folder("/i\xCC\x87x/Sub");
  // A name that is no valid text: stray bytes on Linux, an unpaired surrogate on Windows.
#ifdef _WIN32
  auto broken = std::make_shared<DirNode>(native("/İx") / fs::path(L"B\xD800"));
#else
  // 0xFF cannot appear in UTF-8, so this name exercises the escape for stray bytes.
  auto broken = folder("/İx/B\xFF");
#endif
  DirNode root(native("/İx"));
  root.add_child(exact);
  root.add_child(lowered);
  root.add_child(broken);
  DailySnapshot s = build_daily_snapshot(root, native_text("/İx"), 0, 0, 10, at(1));
#ifdef _WIN32
  // The surrogate's three WTF-8 bytes, each escaped as a stray byte is: apart from a real U+FFFD.
  EXPECT_EQ(rel_paths(s), (std::vector<std::string>{"Sub", "Sub", std::string("B\0ED\0A0\080", 10)}));
#else
  // The stray byte is written as a NUL followed by its two hex digits, which keeps the row valid
  // UTF-8.
  EXPECT_EQ(rel_paths(s), (std::vector<std::string>{"Sub", "Sub", std::string("B\0FF", 4)}));
#endif
  for (const auto& e : s.entries) EXPECT_TRUE(is_valid_utf8(e.rel_path)) << e.rel_path;
  EXPECT_TRUE(is_valid_utf8(s.tree[2].name));
  // Every text of the body is read as UTF-8; then the two "Sub" of one folder, which only
  // nodes made for whole paths give (no scan), refuse it.
  EXPECT_EQ(read_snapshot_binary(write_snapshot_binary(s)).error(), "not a snapshot written by this program");
}

TEST(SnapshotBuilder, ATreeDeeperThanAnyStackIsBuiltAndWrittenWhole) {
  // Recursing once per level over this many would overflow any thread's stack.
  constexpr size_t LEVELS = 200'000;
  // Each new node is made from the previous one plus the name "d", giving a chain 200,000 levels
  // deep.
  std::vector<std::shared_ptr<DirNode>> chain{folder("/data")};
  for (size_t i = 0; i < LEVELS; ++i) chain.push_back(std::make_shared<DirNode>(*chain.back(), "d"));
  chain.back()->add_file("big.iso", 20 * MIB, 7);
  // Children are attached from the deepest level up, so each add_child receives a folder whose own
  // subtree is already finished.
  for (size_t i = chain.size() - 1; i > 0; --i) chain[i - 1]->add_child(chain[i]);

  DailySnapshot s = build_daily_snapshot(*chain[0], native_text("/data"), 0, 0, 10, at(5));
  // The root itself is not a tree folder, so only the 200,000 "d" levels are counted.
  ASSERT_EQ(s.tree.folders().size(), LEVELS);
  // The top folder's end equals the count of all folders below and including it.
  EXPECT_EQ(s.tree.folders().front().end, LEVELS);
  EXPECT_EQ(s.tree.folders().back().file_count, 1u) << "the kept file sits at the bottom";
  EXPECT_EQ(s.tree.folders().back().size, 20 * MIB);

  std::vector<uint8_t> body = write_snapshot_binary(s);
  // That is 34 bytes per level: an 8-byte length, 1 byte of name, an 8-byte size, 1 byte for the
  // absent time, and two 8-byte counts.
  const size_t per_level = 8 + 1 + 8 + 1 + 8 + 8;  // name "d", size, no time, two list counts
  // That is 32 bytes: an 8-byte length, 7 bytes for "big.iso", an 8-byte size, and 9 bytes for a
  // present time.
  const size_t file = 8 + 7 + 8 + 9;
  // Three 24-byte row records plus their names "d", "d\d" and "d\d\d" (1, 3 and 5 bytes) give 81
  // bytes.
  const size_t rows = 3 * (8 + 8 + 8) + 1 + 3 + 5;  // the folders one, two and three deep
  const size_t head = 8 + s.drive.size() + 8 + 8 + 4 + 4 + 8 + rows;
  // With the POSIX drive label "_data", this is 126 + 8 + 200,000 × 34 + 32 = 6,800,166 bytes.
  EXPECT_EQ(body.size(), head + 8 + LEVELS * per_level + file);
  auto back = read_snapshot_binary(body);
  ASSERT_TRUE(back.has_value()) << back.error();
  EXPECT_EQ(*back, s);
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
  save_snapshot_worker(s, "/data", tx, dir);
  auto report = receive(rx);
  ASSERT_TRUE(report.has_value()) << report.error();
  // The file name starts with the drive label and the timestamp. A second save with the same
  // values lands on the same file.
  const fs::path file = dir / "_data_1700000000_12D34.snap";
  // The saved file is exactly the body write_snapshot_binary produces.
  EXPECT_EQ(read_file_bytes(file).value(), write_snapshot_binary(s));

  s.tree.clear();  // same second, same label: the later save replaces the earlier
  save_snapshot_worker(s, "/data", tx, dir);
  ASSERT_TRUE(receive(rx).has_value());
  EXPECT_EQ(load_snapshot(file).value(), s);

  // "blocked" is a plain file, so a folder cannot be created beneath it and the save must report
  // an error.
  t.file("blocked", 1);
  save_snapshot_worker(s, "/data", tx, t.root() / "blocked" / "snapshots");
  auto failed = receive(rx);
  ASSERT_FALSE(failed.has_value());
  EXPECT_FALSE(failed.error().empty());

  auto [gone_tx, gone_rx] = make_channel<SnapshotSaveReport>();
  { auto dropped = std::move(gone_rx); }
  save_snapshot_worker(s, "/data", gone_tx, dir);  // nobody listens: the report is dropped quietly
}

TEST(SnapshotBuilder, SnapshotOfARealScanReloadsAndCompares) {
  TempTree t;
  t.file("data/keep/big.bin", 11 * MIB);
  t.file("data/keep/grow.bin", 12 * MIB);
  t.file("data/gone/old.bin", 20 * MIB);
  t.file("data/keep/tiny.txt", 5);
  const fs::path root = t.root() / "data";
  const fs::path dir = t.root() / "snapshots";

  // A threshold of 10 keeps big.bin, grow.bin and old.bin in the tree; tiny.txt is only counted.
  DailySnapshot before = build_daily_snapshot(scan(root), utf8_from_path(root), 0, 0, 10, at(1'700'000'000));
  remove_test_tree(root / "gone");
  t.file("data/keep/grow.bin", 30 * MIB);
  t.file("data/new/n.bin", 15 * MIB);
  // The second snapshot is taken 86,400 seconds later, after old.bin is removed, grow.bin grows
  // and n.bin appears.
  DailySnapshot after = build_daily_snapshot(scan(root), utf8_from_path(root), 0, 0, 10, at(1'700'086'400));

  auto [tx, rx] = make_channel<SnapshotSaveReport>();
  save_snapshot_worker(before, utf8_from_path(root), tx, dir);
  save_snapshot_worker(after, utf8_from_path(root), tx, dir);
  ASSERT_TRUE(receive(rx).has_value());
  ASSERT_TRUE(receive(rx).has_value());

  // Listing by the root's key returns the newest snapshot first.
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
  // big.bin is unchanged and tiny.txt never entered the tree, so three files remain. They are
  // ordered by the size of their change: 20, 18 and 15 MiB.
  ASSERT_EQ(files.size(), 3u);
  EXPECT_EQ(files[0].name, "old.bin");
  EXPECT_EQ(files[0].delta, -20 * static_cast<int64_t>(MIB));
  EXPECT_EQ(files[1].name, "grow.bin");
  EXPECT_EQ(files[1].delta, 18 * static_cast<int64_t>(MIB));
  EXPECT_EQ(files[2].name, "n.bin");
  // The three folder rows are keep, gone and new.
  EXPECT_EQ(loaded->comparison.dir_changes.size(), 3u);
}

#ifndef _WIN32
// Only Linux names can be bytes that are no UTF-8, or hold a "\".
TEST(SnapshotBuilder, OddNamesStayApartThroughSaveLoadAndCompare) {
  TempTree t;
  t.file("data/caf\xE9/f\xE9", 1 * MIB);  // Latin-1 "café" and "cafè", and the UTF-8 "café"
  t.file("data/caf\xE9/f\xE8", 3 * MIB);
  t.file("data/caf\xE8/f\xE9", 5 * MIB);
  t.file("data/caf\xC3\xA9/f", 2 * MIB);
  t.file("data/back\\slash/in/f", 1 * MIB);
  t.file("data/x\\y/f", 100);
  t.file("data/x/y/f", 2 * MIB);
  const fs::path root = t.root() / "data";
  const fs::path dir = t.root() / "snapshots";
  auto snapshot_at = [&](int64_t seconds) {
    // A 1 MiB threshold drops the 100-byte file under "x\y" from the tree, while its folder still
    // gets a row.
    return build_daily_snapshot(scan(root), utf8_from_path(root), 0, 0, 1, at(seconds));
  };
  DailySnapshot before = snapshot_at(1'700'000'000);
  // This snapshot is taken 100 seconds later with nothing changed, so comparing it with the first
  // must give all-zero rows.
  DailySnapshot same = snapshot_at(1'700'000'100);
  t.file("data/caf\xE9/f\xE8", 4 * MIB);
  DailySnapshot after = snapshot_at(1'700'000'200);

  auto [tx, rx] = make_channel<SnapshotSaveReport>();
  // Each save is awaited before the next, and every stored name must be valid UTF-8 after
  // escaping.
  for (const DailySnapshot* s : {&before, &same, &after}) {
    save_snapshot_worker(*s, utf8_from_path(root), tx, dir);
    ASSERT_TRUE(receive(rx).has_value());
    for (const auto& e : s->entries) EXPECT_TRUE(is_valid_utf8(e.rel_path)) << e.rel_path;
    for (const auto& f : s->tree.folders()) EXPECT_TRUE(is_valid_utf8(s->tree.name(f)));
    for (const auto& f : s->tree.files()) EXPECT_TRUE(is_valid_utf8(s->tree.name(f)));
  }
  auto listed = list_snapshots(dir, snapshot_key_for_path(utf8_from_path(root)));
  ASSERT_EQ(listed.size(), 3u);
  EXPECT_EQ(load_snapshot(listed[0].path).value(), after);
  EXPECT_EQ(load_snapshot(listed[1].path).value(), same);
  EXPECT_EQ(load_snapshot(listed[2].path).value(), before);
  auto compare = [](const fs::path& newer, const fs::path& older) {
    auto [ctx, crx] = make_channel<ComparisonReply>();
    compare_snapshots_worker(ctx, newer, older);
    auto reply = receive(crx);
    auto* loaded = std::get_if<ComparisonReply::Loaded>(&reply.value);
    return loaded ? loaded->comparison : SnapshotComparison{};
  };

  SnapshotComparison unchanged = compare(listed[1].path, listed[2].path);
  std::multiset<std::string> names;
  uint64_t top_level_bytes = 0;
  for (const DirChange& r : unchanged.dir_changes) {
    names.insert(std::string(r.name));
    EXPECT_EQ(r.delta, 0) << r.name;
    if (r.path.is_top_level()) top_level_bytes += r.new_size;
  }
  // Eight distinct folders remain, even where names collide once they are decoded or split at "\".
  EXPECT_EQ(names, (std::multiset<std::string>{"caf\xE9", "caf\xE8", "caf\xC3\xA9", "back\\slash", "in", "x\\y", "x",
                                               "y"}));
  EXPECT_EQ(top_level_bytes, same.total_size) << "each folder's bytes are counted once, under its own row";
  EXPECT_TRUE(unchanged.file_changes.empty());

  SnapshotComparison grown = compare(listed[0].path, listed[2].path);
  // This is the row path under which the Latin-1 folder is stored, built the same way the snapshot
  // builds it.
  const std::string latin_cafe = snapshot_path_component(snapshot_name("caf\xE9"));
  EXPECT_EQ(grown.file_changes,
            (std::vector<FileChange>{{grown.file_changes.at(0).old_modified, grown.file_changes.at(0).new_modified,
                                      kept_path(latin_cafe), "f\xE8", 3 * MIB, 4 * MIB, static_cast<int64_t>(MIB)}}));
  for (const DirChange& r : grown.dir_changes) {
    // Only the Latin-1 folder grows, by 1 MiB as its file goes from 3 to 4 MiB; every other row
    // must stay at zero.
    EXPECT_EQ(r.delta, r.path == latin_cafe ? static_cast<int64_t>(MIB) : 0) << r.name;
  }
}
#endif

TEST(SnapshotBuilder, ASnapshotWrittenBeforeNamesWereEscapedReadsBackAsWritten) {
  // The body an earlier build wrote of the folder /data holding "caf\xC3\xA9", "caf\xE9" and
  // "caf\xE8" (both saved as "caf\uFFFD"), "back\\slash" with "in", "x\\y" and "x" with "y".
  const std::string hex =
      "05000000000000005F6461746100F15365000000000000F0000000000000000000000000000800000000000000050000"
      "0000000000636166C3A9000020000000000001000000000000000600000000000000636166EFBFBD0000400000000000"
      "02000000000000000600000000000000636166EFBFBD000050000000000001000000000000000A000000000000006261"
      "636B5C736C617368000010000000000001000000000000000D000000000000006261636B5C736C6173685C696E000010"
      "000000000001000000000000000300000000000000785C79000010000000000001000000000000000100000000000000"
      "78000020000000000001000000000000000300000000000000785C790000200000000000010000000000000006000000"
      "000000000500000000000000636166C3A900002000000000000100105E5F000000000000000000000000010000000000"
      "00000500000000000000612E62696E00002000000000000180005962000000000600000000000000636166EFBFBD0000"
      "4000000000000100105E5F0000000000000000000000000200000000000000040000000000000066EFBFBD0000100000"
      "000000018100596200000000040000000000000066EFBFBD000030000000000001820059620000000006000000000000"
      "00636166EFBFBD00005000000000000100105E5F00000000000000000000000001000000000000000100000000000000"
      "6700005000000000000183005962000000000A000000000000006261636B5C736C61736800001000000000000100105E"
      "5F0000000001000000000000000200000000000000696E00001000000000000100105E5F000000000000000000000000"
      "010000000000000001000000000000006800001000000000000184005962000000000000000000000000030000000000"
      "0000785C7900001000000000000100105E5F000000000000000000000000010000000000000001000000000000006900"
      "0010000000000001850059620000000001000000000000007800002000000000000100105E5F00000000010000000000"
      "000001000000000000007900002000000000000100105E5F000000000000000000000000010000000000000001000000"
      "000000006A00002000000000000186005962000000000000000000000000"
      ;
  std::vector<uint8_t> body;
  // Two hex digits make each byte, so the string becomes the stored body.
  for (size_t i = 0; i + 1 < hex.size(); i += 2) body.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  auto s = read_snapshot_binary(body);
  ASSERT_TRUE(s.has_value()) << s.error();
  std::vector<std::string> top;
  for (SnapDirRef d : s->tree) top.emplace_back(d.name);
  // Two names that were both saved with the replacement character stay two separate folders.
  EXPECT_EQ(top, (std::vector<std::string>{"caf\xC3\xA9", "caf\uFFFD", "caf\uFFFD", "back\\slash", "x\\y", "x"}));
  EXPECT_EQ(rel_paths(*s), (std::vector<std::string>{"caf\xC3\xA9", "caf\uFFFD", "caf\uFFFD", "back\\slash",
                                                     "back\\slash\\in", "x\\y", "x", "x\\y"}));
  // Rewriting gives back the same bytes, so reading this older body loses nothing.
  EXPECT_EQ(write_snapshot_binary(*s), body);
  // Comparing the snapshot with itself must give zero on every row, despite the repeated names.
  for (const DirChange& r : compare_loaded_snapshots(*s, *s).dir_changes) EXPECT_EQ(r.delta, 0) << r.path;
}
