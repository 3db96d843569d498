// The colour tones of sizes and usage bars: which tone a size text or a bar's fill takes, by
// thresholds each view names. Any thread; the colours themselves belong to the theme.
#pragma once

#include <cstdint>

enum class SizeTone : uint8_t { Plain, Large, Huge };
enum class BarTone : uint8_t { Low, Medium, High };

// A size is large from `large` bytes and huge from `huge`. The defaults are the file list's and
// the statistics views': 100 MiB and 1 GiB.
struct SizeToneThresholds {
  uint64_t large = 100 * 1'048'576ull;
  uint64_t huge = 1'073'741'824ull;
};

// A bar's ratio (0..1) is medium from `medium` and high from `high`; not a number is low. The
// defaults are the usage bars': 0.4 and 0.7.
struct BarToneThresholds {
  float medium = 0.4f;
  float high = 0.7f;
};

constexpr SizeTone size_tone(uint64_t bytes, SizeToneThresholds from = {}) {
  if (bytes >= from.huge) return SizeTone::Huge;
  if (bytes >= from.large) return SizeTone::Large;
  return SizeTone::Plain;
}

constexpr BarTone bar_tone(float ratio, BarToneThresholds from = {}) {
  if (ratio >= from.high) return BarTone::High;
  if (ratio >= from.medium) return BarTone::Medium;
  return BarTone::Low;
}
