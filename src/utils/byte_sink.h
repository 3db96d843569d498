// Bytes handed on piece by piece, for output too large to be worth holding whole.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

// Takes the next piece of a stream; the piece is valid only during the call.
using ByteSink = std::function<void(std::span<const uint8_t>)>;
