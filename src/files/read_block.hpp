// The storage of a block read ahead: bytes that a read fills, so that
// growing it leaves them as they were instead of clearing each one first.
// A 64 KiB block cleared for every small library costs more than reading
// the library whole.
#pragma once

#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace drvlib::files {

// An allocator whose new elements are left uninitialised by resize (the
// read that follows gives them their bytes); everything else is the
// standard allocator's.
template <typename T>
struct ReadBlockAllocator : std::allocator<T> {
  ReadBlockAllocator() = default;
  template <typename U>
  ReadBlockAllocator(const ReadBlockAllocator<U>& /*other*/) noexcept {}
  template <typename U>
  void construct(U* at) noexcept {
    ::new (static_cast<void*>(at)) U;
  }
  template <typename U, typename... Args>
  void construct(U* at, Args&&... args) {
    std::allocator_traits<std::allocator<T>>::construct(
        static_cast<std::allocator<T>&>(*this), at,
        std::forward<Args>(args)...);
  }
};

using ReadBlock = std::vector<std::uint8_t, ReadBlockAllocator<std::uint8_t>>;

}  // namespace drvlib::files
