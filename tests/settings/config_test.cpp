// config.txt: the strict reader, the exact writer, the setters' cycles and their lock.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "utils/atomic_file.h"
#include "utils/paths.h"
#include "utils/text.h"
#include "settings/config.h"
#include "support/temp_tree.h"
#include "support/wine.h"

namespace fs = std::filesystem;

// Failures show the record as the file would hold it.
void PrintTo(const UnifiedConfig& c, std::ostream* os) { *os << serialize_config(c); }

namespace {

// Opens in binary mode and truncates. Every byte of `text` lands in the file unchanged, including
// CR, NUL and a byte-order mark, and nothing from an earlier case survives.
void write_text(const fs::path& path, std::string_view text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

// Returns the whole file, or the marker text "<unreadable>" when read_whole_file gives nothing, so
// a missing file still yields a comparison that fails with a visible value.
std::string read_text(const fs::path& path) {
  auto bytes = read_whole_file(path);
  return bytes ? *bytes : std::string("<unreadable>");
}

// Starts from a default record and lets `change` edit it. The `auto` parameter makes this a
// function template, so any callable taking a UnifiedConfig& will do.
UnifiedConfig with(auto change) {
  UnifiedConfig c;
  change(c);
  return c;
}

// Builds a schedule entry positionally: id, path, interval, notify, then the optional last scan
// time.
ScheduleEntry entry(uint64_t id, std::string path, ScheduleInterval interval, bool notify,
                    std::optional<uint64_t> last) {
  return ScheduleEntry{id, std::move(path), interval, notify, last};
}

// Each case writes config.txt with its text and loads it. The reader takes a whole record or
// nothing: any fault anywhere (a duplicate key, a missing field, a wrong type) yields complete
// defaults, dropping even a valid "theme":"light" beside it.
TEST(ConfigRead, FileTextGivesRecordOrCompleteDefaults) {
  struct Case {
    std::string_view name;
    std::string text;
    UnifiedConfig expected;
  };
  const UnifiedConfig defaults;
  // An entry left without its closing brace, so cases can append last_scan_ts or unknown keys
  // before closing it. Each escaped backslash pair reads as one backslash in the record.
  const std::string entry_json =
      R"({"id":1700000000,"path":"C:\\Users\\me","interval":"Hours24","notify":false)";
  // A complete schedule object with one entry and autostart; the "schedule without autostart" case
  // shows both keys are required.
  const std::string valid_schedule = R"({"entries":[)" + entry_json + R"(}],"autostart":true})";
  const UnifiedConfig light = with([](auto& c) { c.theme = "light"; });
  // Numbers must be plain non-negative integers in 0..2^64-1, so 10.0, -1, 1e1 and
  // 18446744073709551616 each fail the whole file. A "lang" outside the supported list, such as
  // "fr", is kept as text.
  const Case cases[] = {
      {"empty file", "", defaults},
      {"white space only", " \n\t\r ", defaults},
      {"empty object", "{}", defaults},
      {"keys in any order with white space around",
       " \r\n{\"lang\":\"ja\",\"theme\":\"light\"}\r\n\t",
       with([](auto& c) { c.theme = "light", c.lang = "ja"; })},
      {"unsupported language kept", R"({"lang":"fr"})", with([](auto& c) { c.lang = "fr"; })},
      {"unknown keys of any value skipped",
       R"({"x":{"a":[1,{"b":null}]},"theme":"light","y":null,"z":1.5})", light},
      {"all keys",
       R"({"theme":"light","lang":"ko","schedule":)" + valid_schedule +
           R"(,"snapshot_file_threshold_mb":18446744073709551615,"snap_prune_min_mb":0,)"
           R"("snapshot_dirs":["D:\\snaps","e"]})",
       with([](auto& c) {
         // The comma operator lets one statement set both fields.
         c.theme = "light", c.lang = "ko";
         c.schedule = {{entry(1700000000, "C:\\Users\\me", ScheduleInterval::Hours24, false,
                              std::nullopt)},
                       true};
         // UINT64_MAX checks that the top of the accepted range round-trips exactly, one below the
         // rejected 2^64 case.
         c.snapshot_file_threshold_mb = UINT64_MAX, c.snap_prune_min_mb = 0;
         c.snapshot_dirs = {"D:\\snaps", "e"};
       })},
      {"entry with last_scan_ts, null, and interval as an object",
       R"({"schedule":{"autostart":false,"entries":[)" + entry_json +
           R"(,"last_scan_ts":5},{"id":2,"path":"p","interval":{"Disabled":null},)"
           R"("notify":true,"last_scan_ts":null,"extra":[]}]}})",
       with([](auto& c) {
         // last_scan_ts may be a number or null, and the all-keys case shows it may be absent. An
         // interval may be a bare name or an object whose single key is the name with a null
         // value.
         c.schedule.entries = {
             entry(1700000000, "C:\\Users\\me", ScheduleInterval::Hours24, false, 5),
             entry(2, "p", ScheduleInterval::Disabled, true, std::nullopt)};
       })},
      {"schedule as empty object", R"({"theme":"light","schedule":{}})", defaults},
      {"schedule without autostart", R"({"theme":"light","schedule":{"entries":[]}})", defaults},
      {"entry without notify",
       R"({"schedule":{"entries":[{"id":1,"path":"p","interval":"Hour1"}],"autostart":false}})",
       defaults},
      {"interval in lower case",
       R"({"schedule":{"entries":[{"id":1,"path":"p","interval":"hour1","notify":true}],)"
       R"("autostart":false}})",
       defaults},
      {"interval object with a value",
       R"({"schedule":{"entries":[{"id":1,"path":"p","interval":{"Hour1":1},"notify":true}],)"
       R"("autostart":false}})",
       defaults},
      {"negative id",
       R"({"schedule":{"entries":[{"id":-1,"path":"p","interval":"Hour1","notify":true}],)"
       R"("autostart":false}})",
       defaults},
      {"threshold with fraction", R"({"theme":"light","snap_prune_min_mb":10.0})", defaults},
      {"threshold negative", R"({"theme":"light","snap_prune_min_mb":-1})", defaults},
      {"threshold with exponent", R"({"theme":"light","snapshot_file_threshold_mb":1e1})", defaults},
      {"threshold above 2^64-1",
       R"({"theme":"light","snapshot_file_threshold_mb":18446744073709551616})", defaults},
      {"threshold as text", R"({"theme":"light","snap_prune_min_mb":"10"})", defaults},
      {"theme null", R"({"theme":null})", defaults},
      {"lang as array", R"({"lang":["en"]})", defaults},
      {"autostart as number", R"({"schedule":{"entries":[],"autostart":0}})", defaults},
      {"snapshot_dirs with a number", R"({"theme":"light","snapshot_dirs":["a",1]})", defaults},
      {"duplicate top-level key", R"({"theme":"light","theme":"light"})", defaults},
      {"duplicate key in an entry",
       R"({"schedule":{"entries":[{"id":1,"id":1,"path":"p","interval":"Hour1","notify":true}],)"
       R"("autostart":false}})",
       defaults},
      // A key the record does not know is skipped with its value, whatever the value holds.
      {"key repeated inside an unknown value", R"({"x":{"a":1,"a":{"b":[],"b":2}},"theme":"light"})", light},
      {"unknown key given twice", R"({"x":1,"theme":"light","x":[1]})", light},
      {"key repeated inside an unknown key of an entry",
       R"({"schedule":{"entries":[)" + entry_json + R"(,"extra":{"k":1,"k":1}}],"autostart":true}})",
       with([](auto& c) { c.schedule = {{entry(1700000000, "C:\\Users\\me", ScheduleInterval::Hours24, false, std::nullopt)}, true}; })},
      {"NUL byte after the object", std::string(R"({"theme":"light"})") + '\0' + "THIS IS NOT JSON {{{", defaults},
      {"byte-order mark", "\xEF\xBB\xBF{\"theme\":\"light\"}", defaults},
      {"second value after the object", R"({"theme":"light"} {})", defaults},
      {"stray comma", R"({"theme":"light"},)", defaults},
      {"comment", R"({"theme":"light" /* c */})", defaults},
      {"array instead of object", "[]", defaults},
      {"truncated", R"({"theme":"light")", defaults},
      {"not UTF-8", "{\"theme\":\"light\",\"x\":\"\xFF\"}", defaults},
  };
  // One temporary tree serves every case; write_text truncates the file, so each load sees only
  // its own case's text.
  TempTree tmp;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_text(config_path(tmp.root()), c.text);
    EXPECT_EQ(load_config(tmp.root()), c.expected);
  }
}

// A missing file is no error: load returns defaults and does not create the file it looked for.
TEST(ConfigRead, MissingFileGivesDefaultsAndCreatesNothing) {
  TempTree tmp;
  EXPECT_EQ(load_config(tmp.root()), UnifiedConfig{});
  EXPECT_FALSE(fs::exists(config_path(tmp.root())));
}

TEST(ConfigWrite, WritesExactBytesAndReadsThemBack) {
  UnifiedConfig c;
  c.theme = "light";
  c.lang = "zh-Hant";
  c.schedule.entries = {entry(1700000000, "C:\\Users\\me\\文档", ScheduleInterval::Hours6, true,
                              1700003600),
                        entry(7, "q\"x\ty\x01", ScheduleInterval::Disabled, false, std::nullopt)};
  c.schedule.autostart = true;
  c.snapshot_file_threshold_mb = 50;
  c.snap_prune_min_mb = 500;
  c.snapshot_dirs = {"D:\\snaps"};
  const std::string expected = R"({
  "theme": "light",
  "lang": "zh-Hant",
  "schedule": {
    "entries": [
      {
        "id": 1700000000,
        "path": "C:\\Users\\me\\文档",
        "interval": "Hours6",
        "notify": true,
        "last_scan_ts": 1700003600
      },
      {
        "id": 7,
        "path": "q\"x\ty\u0001",
        "interval": "Disabled",
        "notify": false,
        "last_scan_ts": null
      }
    ],
    "autostart": true
  },
  "snapshot_file_threshold_mb": 50,
  "snap_prune_min_mb": 500,
  "snapshot_dirs": [
    "D:\\snaps"
  ]
})";
  TempTree tmp;
  ASSERT_TRUE(save_config(tmp.root(), c));
  EXPECT_EQ(read_text(config_path(tmp.root())), expected);
  // Reading the written bytes back gives the same record, so writer and reader agree on every
  // field.
  EXPECT_EQ(load_config(tmp.root()), c);

  // Defaults as written: theme dark, lang en, an empty schedule without autostart, thresholds 10
  // and 100, and no snapshot directories.
  ASSERT_TRUE(save_config(tmp.root(), UnifiedConfig{}));
  EXPECT_EQ(read_text(config_path(tmp.root())), R"({
  "theme": "dark",
  "lang": "en",
  "schedule": {
    "entries": [],
    "autostart": false
  },
  "snapshot_file_threshold_mb": 10,
  "snap_prune_min_mb": 100,
  "snapshot_dirs": []
})");

  // Text that JSON cannot carry (a foreign path's stray byte) is written as U+FFFD instead of
  // making the whole file unwritable.
  ASSERT_TRUE(save_config(tmp.root(), with([](auto& d) { d.snapshot_dirs = {"/a\xFF" "b"}; })));
  // The stray 0xFF byte between "/a" and "b" comes back as one replacement character, so the save
  // succeeds and the file stays parseable.
  EXPECT_EQ(load_config(tmp.root()).snapshot_dirs, std::vector<std::string>{"/a\uFFFDb"});
}

// With no file yet, a setter writes the whole default record with only its own key changed, the
// same text serialize_config gives.
TEST(ConfigSetters, FirstSetterCreatesTheFileWithEveryKey) {
  TempTree tmp;
  ASSERT_TRUE(save_prune_threshold(tmp.root(), 500));
  EXPECT_EQ(read_text(config_path(tmp.root())),
            serialize_config(with([](auto& c) { c.snap_prune_min_mb = 500; })));
}

// Each setter reads the record, replaces its keys and writes the whole record back. A key the
// record does not know ("future") is lost, while "fr" survives because it is the value of a known
// key.
TEST(ConfigSetters, EachReplacesOnlyItsKeysAndDropsUnknownOnes) {
  TempTree tmp;
  write_text(config_path(tmp.root()),
             R"({"lang":"fr","future":{"k":1},"snapshot_dirs":["s"],"schedule":{"entries":[)"
             R"({"id":3,"path":"p","interval":"Hour1","notify":true}],"autostart":false}})");
  UnifiedConfig expected;
  expected.lang = "fr";
  expected.snapshot_dirs = {"s"};
  expected.schedule.entries = {entry(3, "p", ScheduleInterval::Hour1, true, std::nullopt)};

  ASSERT_TRUE(save_snapshot_file_threshold(tmp.root(), 100));
  expected.snapshot_file_threshold_mb = 100;
  EXPECT_EQ(read_text(config_path(tmp.root())), serialize_config(expected));
  // The entry was read without last_scan_ts; the rewrite writes that key as null.
  EXPECT_NE(read_text(config_path(tmp.root())).find("\"last_scan_ts\": null"), std::string::npos);

  ASSERT_TRUE(save_prune_threshold(tmp.root(), 10));
  expected.snap_prune_min_mb = 10;
  // Later checks go through load_config, so each also proves the earlier setters' changes were
  // kept.
  EXPECT_EQ(load_config(tmp.root()), expected);

  ScheduleConfig schedule{{entry(9, "/data", ScheduleInterval::Hours12, false, 42)}, true};
  ASSERT_TRUE(save_schedule(tmp.root(), schedule));
  expected.schedule = schedule;
  EXPECT_EQ(load_config(tmp.root()), expected);

  // The bool picks the theme, true writing "light" and false "dark"; the language is stored as its
  // code.
  ASSERT_TRUE(save_ui_preferences(tmp.root(), true, Language::Korean));
  expected.theme = "light", expected.lang = "ko";
  EXPECT_EQ(load_config(tmp.root()), expected);
  ASSERT_TRUE(save_ui_preferences(tmp.root(), false, Language::TraditionalChinese));
  expected.theme = "dark", expected.lang = "zh-Hant";
  EXPECT_EQ(load_config(tmp.root()), expected);
}

// The first rewrite of a file the reader refuses copies the old bytes to config.txt.bak before
// replacing them.
TEST(ConfigSetters, UnreadableFileIsKeptAsBackupBeforeTheFirstRewrite) {
  TempTree tmp;
  const fs::path bak = tmp.root() / "config.txt.bak";
  write_text(config_path(tmp.root()), "{\"schedule\": {\"entries\": [ broken");
  ASSERT_TRUE(save_ui_preferences(tmp.root(), true, Language::Japanese));
  EXPECT_EQ(load_config(tmp.root()), with([](auto& c) { c.theme = "light", c.lang = "ja"; }));
  EXPECT_EQ(read_text(bak), "{\"schedule\": {\"entries\": [ broken");

  // The file is readable now: later rewrites leave the backup alone.
  ASSERT_TRUE(save_prune_threshold(tmp.root(), 50));
  EXPECT_EQ(read_text(bak), "{\"schedule\": {\"entries\": [ broken");

  // A whole-record save of a file that is unreadable again keeps that one too, beside the first.
  write_text(config_path(tmp.root()), "\xEF\xBB\xBF{}");
  ASSERT_TRUE(save_config(tmp.root(), UnifiedConfig{}));
  EXPECT_EQ(read_text(bak), "{\"schedule\": {\"entries\": [ broken");
  EXPECT_EQ(read_text(tmp.root() / "config.txt.bak.1"), "\xEF\xBB\xBF{}");
  EXPECT_EQ(load_config(tmp.root()), UnifiedConfig{});
  write_text(config_path(tmp.root()), "[");
  // The next unreadable files go to .bak.2 and then .bak.3: each takes the next unused numbered
  // name, and none overwrites an earlier one.
  ASSERT_TRUE(save_prune_threshold(tmp.root(), 60));
  EXPECT_EQ(read_text(tmp.root() / "config.txt.bak.2"), "[");
  // A NUL byte makes a file as unreadable as any other fault, and it is kept the same way.
  const std::string with_nul = std::string(R"({"theme":"light"})") + '\0' + "{{{";
  write_text(config_path(tmp.root()), with_nul);
  ASSERT_TRUE(save_prune_threshold(tmp.root(), 70));
  EXPECT_EQ(read_text(tmp.root() / "config.txt.bak.3"), with_nul);
  // The setter started from defaults, not from the readable-looking text before the NUL, so theme
  // stays dark.
  EXPECT_EQ(load_config(tmp.root()), with([](auto& c) { c.snap_prune_min_mb = 70; }));
}

// A save through a symbolic link rewrites the target and leaves config.txt a link; the skip leaves
// out runs under Wine, which makes no links.
TEST(ConfigSetters, ALinkedConfigStaysALinkAndItsTargetGetsTheSettings) {
  SKIP_UNDER_WINE(WINE_MAKES_NO_LINKS);
  TempTree tmp;
  fs::path real = tmp.file("dotfiles/zorvilane.json");
  write_text(real, "{\"theme\": \"light\"}");
  tmp.symlink("config.txt", real);
  ASSERT_TRUE(save_prune_threshold(tmp.root(), 50));
  EXPECT_TRUE(fs::is_symlink(config_path(tmp.root())));
  EXPECT_EQ(load_config(tmp.root()), with([](auto& c) { c.theme = "light", c.snap_prune_min_mb = 50; }));
  EXPECT_EQ(read_text(real), read_text(config_path(tmp.root())));
}

TEST(ConfigSetters, FailuresAreReportedAndDestroyNothing) {
  TempTree tmp;
  // A settings folder removed since start-up is made again; one that cannot be made (a file
  // stands where its parent should be) fails, naming the file.
  EXPECT_TRUE(save_schedule(tmp.root() / "removed" / "Zorvilane", ScheduleConfig{}));
  EXPECT_EQ(load_config(tmp.root() / "removed" / "Zorvilane"), UnifiedConfig{});
  TempTree other;
  // `other.file` makes a file named in-the-way, so the settings folder's parent path runs through
  // a file and cannot be created.
  fs::path blocked = other.file("in-the-way") / "Zorvilane";
  auto failed = save_schedule(blocked, ScheduleConfig{});
  ASSERT_FALSE(failed);
  // The error must begin with the display form of config.txt's path, passed through
  // isolate_path_names, then ": " and the cause.
  const std::string named = "Could not write " + isolate_path_names(display_path(config_path(blocked))) + ": ";
  EXPECT_TRUE(failed.error().starts_with(named)) << failed.error();
  remove_test_tree(tmp.root() / "removed");
  if (running_under_wine()) return;  // Wine makes no links
  // The backup cannot be made (the linked file's name leaves no room for ".bak"): nothing is
  // written.
  fs::path real = tmp.root() / std::string(253, 'c');
  write_text(real, "{oops");
  tmp.symlink("config.txt", real);
  // The target is unreadable ("{oops"), so the setter must back it up first. When that fails, it
  // returns an error and leaves config.txt as it was.
  auto r = save_prune_threshold(tmp.root(), 50);
  EXPECT_FALSE(r);
  EXPECT_EQ(read_text(config_path(tmp.root())), "{oops");

  size_t entries = 0;
  for (const auto& e : fs::directory_iterator(tmp.root())) {
    (void)e;
    ++entries;
  }
  // Only the link and its target remain in the folder.
  EXPECT_EQ(entries, 2u);  // config.txt and its file: no temporary file left behind
}

// Two threads each run 200 read-modify-write cycles on different keys while a third keeps reading.
// The cycles must be serialized so neither writer overwrites the other's key, and each replace
// must be whole, so the reader never parses a partial file.
TEST(ConfigSetters, ConcurrentCyclesNeverTearTheFileNorLoseAChange) {
  TempTree tmp;
  const fs::path dir = tmp.root();
  constexpr uint64_t ROUNDS = 200;
  std::atomic<int> writers_done{0};
  std::atomic<int> torn_reads{0};

  std::thread prune([&] {
    for (uint64_t i = 1; i <= ROUNDS; ++i) (void)save_prune_threshold(dir, i);
    ++writers_done;
  });
  std::thread schedule([&] {
    for (uint64_t i = 1; i <= ROUNDS; ++i) {
      (void)save_schedule(dir, {{entry(i, "/p", ScheduleInterval::Hour1, true, i)}, i % 2 == 0});
    }
    ++writers_done;
  });
  std::thread reader([&] {
    // Bounded: the writers finish long before this many reads.
    for (int n = 0; n < 1'000'000 && writers_done < 2; ++n) {
      auto bytes = read_whole_file(config_path(dir));
      // A failed read is skipped; only bytes that were read but do not parse count as torn.
      if (bytes && !parse_config(*bytes)) ++torn_reads;
    }
  });
  prune.join();
  schedule.join();
  reader.join();

  EXPECT_EQ(torn_reads, 0);
  UnifiedConfig result = load_config(dir);
  // The file must hold each writer's last round: prune threshold 200, and the entry with id and
  // last scan 200, whose autostart is true because 200 % 2 == 0.
  EXPECT_EQ(result.snap_prune_min_mb, ROUNDS);
  EXPECT_EQ(result.schedule,
            (ScheduleConfig{{entry(ROUNDS, "/p", ScheduleInterval::Hour1, true, ROUNDS)}, true}));
  // Every state of the file parsed, so no backup was ever made.
  EXPECT_FALSE(fs::exists(dir / "config.txt.bak"));
}

}  // namespace
