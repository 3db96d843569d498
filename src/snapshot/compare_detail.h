// Small helpers that the files of the snapshot comparison share.
#pragma once

#include <cstddef>
#include <cstdint>

namespace compare_detail {

inline int64_t signed_difference(uint64_t newer, uint64_t older) {
  // Unsigned subtraction wraps; the conversion then reads the bits as two's complement.
  return static_cast<int64_t>(newer - older);
}

inline double percent_of(int64_t delta, uint64_t base) {
  return base == 0 ? 0.0 : static_cast<double>(delta) / static_cast<double>(base) * 100.0;
}

// How many lookups ahead the index slot of a path is fetched: far enough for the fetch to
// land, near enough for the fetched lines to stay cached.
inline constexpr size_t LOOKUP_AHEAD = 16;

}  // namespace compare_detail
