// Allocations whose size a file or a game chooses. Running out of memory for
// one of them is something the game is told about (error 100, or the error
// its loader gives), never the end of the process: these helpers turn the
// allocator's failure into `false` in one place instead of many handlers.
//
// Glossary:
//   within_memory  runs code that allocates; false when memory ran out
//   try_resize     a vector made n elements long; false (and empty) when not
#pragma once

#include <cstddef>
#include <new>
#include <stdexcept>
#include <vector>

namespace qor {

// Runs `allocate()`; false when it ran out of memory. Whatever it allocated
// before failing is released by its own destructors, as usual.
template <class F>
[[nodiscard]] bool within_memory(F&& allocate) noexcept {
  try {
    allocate();
    return true;
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {  // more than a vector can ever hold
  }
  return false;
}

// `v` resized to `n` elements, the new ones value-initialised. When memory
// runs out, false, and `v` is left empty so that nothing half-made is used.
template <class T>
[[nodiscard]] bool try_resize(std::vector<T>& v, size_t n) noexcept {
  if (within_memory([&] { v.resize(n); })) return true;
  std::vector<T>().swap(v);
  return false;
}

}  // namespace qor
