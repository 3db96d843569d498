// The orders of the statistics card lists and of their detail file lists.
#pragma once

#include <cstdint>

// Card lists: 0 by size, 1 by file count.
enum class StatsSort : uint8_t { Size = 0, Files = 1 };

// Detail file lists: 0 by size, 1 by time, 2 by name.
enum class DetailSort : uint8_t { Size = 0, Time = 1, Name = 2 };
