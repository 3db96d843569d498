// Shared text forms of byte counts and large counts, as every view shows them.
#pragma once

#include <cstdint>
#include <string>

// 1024-based: "{} B", "{:.0} KB", "{:.1} MB", "{:.2} GB", "{:.2} TB"; ties round to even.
std::string format_size(uint64_t bytes);

// Decimal digits with "," between groups of three, whatever the locale.
std::string format_thousands(uint64_t n);
