// The period filter of the snapshot picker.
#pragma once

#include <cstdint>

enum class SnapshotPeriod : uint8_t { All = 0, Today = 1, ThisWeek = 2, ThisMonth = 3 };
