// A small comparison for the report tests, and a fixed time zone while a test runs.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

#include "export/report_request.h"
#include "support/kept_text.h"
#include "support/time_zone.h"

inline DirChange dir_row(std::string path, std::string name, uint64_t old_size, uint64_t new_size) {
  DirChange c;
  c.path = kept_path(path);
  c.name = kept_text(std::move(name));
  c.old_size = old_size;
  c.new_size = new_size;
  c.delta = static_cast<int64_t>(new_size) - static_cast<int64_t>(old_size);
  c.delta_pct = old_size == 0 ? 0.0 : static_cast<double>(c.delta) / static_cast<double>(old_size) * 100.0;
  return c;
}

inline FileChange file_row(std::string dir, std::string name, uint64_t old_size, uint64_t new_size) {
  FileChange f;
  f.dir_path = kept_path(dir);
  f.name = std::move(name);
  f.old_size = old_size;
  f.new_size = new_size;
  f.delta = static_cast<int64_t>(new_size) - static_cast<int64_t>(old_size);
  return f;
}

inline constexpr uint64_t MIB = 1024 * 1024;
inline constexpr int64_t NEWER_TS = 1709200800;  // 2024-02-29 18:00 at UTC+8
inline constexpr int64_t OLDER_TS = 1709028000;  // 2024-02-27 18:00 at UTC+8

// A root that grew, with nested folders, names to escape, files of every kind, one answer and
// a trend with an unknown size.
inline ReportRequest sample_request() {
  ReportRequest r;
  r.root_path = "home_ann_<data & \"more\">";
  r.language = Language::English;
  r.newer.timestamp = NEWER_TS;
  r.newer.total_size = 300 * MIB;
  r.older.timestamp = OLDER_TS;
  r.older.total_size = 200 * MIB;
  r.comparison.dir_changes = {
      dir_row("a", "a", 100 * MIB, 180 * MIB),
      dir_row("a\\b", "b", 50 * MIB, 130 * MIB),
      dir_row("a b", "a b", 40 * MIB, 40 * MIB),
      dir_row("docs", "docs", 60 * MIB, 40 * MIB),
      dir_row("x<&\"'", "x<&\"'", 0, 1 * MIB),
  };
  r.comparison.file_changes = {
      file_row("a\\b", "new.bin", 0, 80 * MIB),
      file_row("docs", "old <1>.txt", 20 * MIB, 0),
      file_row("docs", "kept.txt", 10 * MIB, 12 * MIB),
  };
  r.comparison.total_delta = 100 * MIB;
  r.comparison.total_delta_pct = 50.0;
  // Newest first; the second was saved in the same minute as the compared newer one.
  r.trend = {{"2024-02-29 18:00  –  300 MB", 300 * MIB, NEWER_TS + 40},
             {"2024-02-29 18:00  –  290 MB", 290 * MIB, NEWER_TS},
             {"2024-02-28 18:00", 0, NEWER_TS - 86400},
             {"2024-02-27 18:00  –  200 MB", 200 * MIB, OLDER_TS},
             {"2024-02-26 18:00  –  150 MB", 150 * MIB, OLDER_TS - 86400}};
  r.answers["docs"] = ServerResponse{"Old <logs> & \"dumps\"\nsafe to remove", "m"};
  r.logo_png = std::string("\x89PNG\r\n\x1a\n", 8);
  return r;
}
