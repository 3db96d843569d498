// Integer sums and differences that stop at the type's limits instead of wrapping.
#pragma once

#include <concepts>
#include <limits>
#include <type_traits>

// a + b, or the type's largest (smallest) value where the true sum lies above (below) it.
template <std::integral T>
constexpr T saturating_add(T a, std::type_identity_t<T> b) {
  T out{};
  if (__builtin_add_overflow(a, b, &out)) return b > 0 ? std::numeric_limits<T>::max() : std::numeric_limits<T>::min();
  return out;
}

// a - b, saturating the same way.
template <std::integral T>
constexpr T saturating_sub(T a, std::type_identity_t<T> b) {
  T out{};
  if (__builtin_sub_overflow(a, b, &out)) return b < 0 ? std::numeric_limits<T>::max() : std::numeric_limits<T>::min();
  return out;
}
