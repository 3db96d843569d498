// Builds little-endian snapshot bodies byte by byte for the format tests.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

struct Bytes {
  std::vector<uint8_t> data;

  Bytes& raw(std::initializer_list<uint8_t> bytes) {
    data.insert(data.end(), bytes);
    return *this;
  }
  Bytes& u8(uint8_t v) { return raw({v}); }
  Bytes& le(uint64_t v, int width) {
    for (int i = 0; i < width; ++i) data.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return *this;
  }
  Bytes& u64(uint64_t v) { return le(v, 8); }
  Bytes& u32(uint32_t v) { return le(v, 4); }
  Bytes& text(std::string_view s) {
    u64(s.size());
    data.insert(data.end(), s.begin(), s.end());
    return *this;
  }
  // The fixed head of a body: drive, timestamp, total size, skipped, skipped code.
  Bytes& head(std::string_view drive, uint64_t ts = 1'700'000'000, uint64_t total = 0) {
    return text(drive).u64(ts).u64(total).u32(0).u32(0);
  }
};
