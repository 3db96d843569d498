// 64-bit FNV-1a. Its values name snapshot files and identify the machine, so they must never change.
#pragma once

#include <cstdint>
#include <string_view>

inline constexpr uint64_t FNV1A_START = 0xcbf29ce484222325ull;

// Goes on hashing from `state`: a path's hash continues its parent's without the parent's text
// being read again.
constexpr uint64_t fnv1a_more(uint64_t state, std::string_view bytes) {
  for (unsigned char c : bytes) {
    state ^= c;
    state *= 0x100000001b3ull;
  }
  return state;
}

constexpr uint64_t fnv1a_64(std::string_view bytes) { return fnv1a_more(FNV1A_START, bytes); }
