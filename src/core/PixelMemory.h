#pragma once
// Memory for full-screen pictures. A 4K frame is 33 MB: in 4 KB pages that is 8,100 page
// faults (~160 ms on a busy VM) the first time it is written; in 2 MB pages it is 16.
// The capture, the overlay and Qt's own buffer are all written at the first capture.

#include <cstddef>
#include <new>

namespace tess {

// Large blocks are aligned to 2 MB and offered to the kernel for transparent huge pages
// (where it has them); small ones come from the ordinary heap.
void* allocatePixels(std::size_t bytes);
void freePixels(void* p, std::size_t bytes) noexcept;

// Faults in the pages of a block ahead of use, without changing what it holds (safe while
// another thread writes to it). Nothing where the system cannot do that.
void populatePages(void* p, std::size_t bytes) noexcept;

template <typename T>
struct PixelAllocator {
  using value_type = T;
  PixelAllocator() = default;
  template <typename U>
  PixelAllocator(const PixelAllocator<U>&) noexcept {}
  T* allocate(std::size_t n) {
    if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
    return static_cast<T*>(allocatePixels(n * sizeof(T)));
  }
  void deallocate(T* p, std::size_t n) noexcept { freePixels(p, n * sizeof(T)); }
  template <typename U>
  friend bool operator==(const PixelAllocator&, const PixelAllocator<U>&) noexcept {
    return true;
  }
};

}  // namespace tess
