// The reader `read_regular_file_with` hands out, over one open file of either system.
#pragma once

#include <cstdint>
#include <span>

#include "platform/file_system.h"

namespace platform {

// Reads with `read_fully` (which fills what it is given unless the file ends) no further than
// the `left` bytes, which it counts down.
template <class ReadFully>
ReadNext bounded_reader(uint64_t& left, ReadFully read_fully) {
  return [&left, read_fully](std::span<uint8_t> into) -> std::expected<size_t, FsError> {
    if (into.size() > left) into = into.first(static_cast<size_t>(left));
    auto got = read_fully(into);
    if (got) left -= *got;
    return got;
  };
}

}  // namespace platform
