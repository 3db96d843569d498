// Shared text forms of byte counts and large counts.
#include "utils/format.h"

#include <fmt/compile.h>
#include <fmt/format.h>

std::string format_size(uint64_t bytes) {
  constexpr uint64_t KB = 1ULL << 10, MB = 1ULL << 20, GB = 1ULL << 30, TB = 1ULL << 40;
  auto value = static_cast<double>(bytes);
  // Units are tried smallest first; 1536 bytes gives 1.5, which "{:.0f}" prints as "2 KB".
  if (bytes < KB) return fmt::format(FMT_COMPILE("{} B"), bytes);
  if (bytes < MB) return fmt::format(FMT_COMPILE("{:.0f} KB"), value / static_cast<double>(KB));
  if (bytes < GB) return fmt::format(FMT_COMPILE("{:.1f} MB"), value / static_cast<double>(MB));
  if (bytes < TB) return fmt::format(FMT_COMPILE("{:.2f} GB"), value / static_cast<double>(GB));
  return fmt::format(FMT_COMPILE("{:.2f} TB"), value / static_cast<double>(TB));
}

std::string format_thousands(uint64_t n) {
  std::string digits = fmt::format("{}", n);
  std::string out;
  // At most one comma per three digits, so this reserve covers the commas without regrowth.
  out.reserve(digits.size() + digits.size() / 3);
  for (size_t i = 0; i < digits.size(); ++i) {
    // A comma goes where a multiple of three digits remains: for 1234567 that is before indices 1
    // and 4, giving "1,234,567".
    if (i != 0 && (digits.size() - i) % 3 == 0) out.push_back(',');
    out.push_back(digits[i]);
  }
  return out;
}
