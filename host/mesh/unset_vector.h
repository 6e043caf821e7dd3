// Vectors whose resize leaves new elements unset instead of zero-filling
// them, for arrays a pass writes whole right after making room: on a
// smoothed grid each zero fill was a pass over memory as long as the array,
// before the first element was computed.
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "mesh/vector3.h"

// std::allocator, but a vector's resize default-initialises its new
// elements (numbers keep whatever the memory held) instead of
// value-initialising them to zero.
template <typename T>
struct UnsetAllocator : std::allocator<T> {
  template <typename U>
  struct rebind {
    using other = UnsetAllocator<U>;
  };
  UnsetAllocator() = default;
  template <typename U>
  UnsetAllocator(const UnsetAllocator<U>&) noexcept {}

  template <typename U, typename... Args>
  void construct(U* at, Args&&... args) {
    if constexpr (sizeof...(Args) == 0) {
      ::new (static_cast<void*>(at)) U;
    } else {
      ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
    }
  }
};

template <typename T>
using UnsetVector = std::vector<T, UnsetAllocator<T>>;

// A grid's points as doubles, row by row: what the weld reads and every
// later pass works from.
using GridValues = UnsetVector<Double3>;
