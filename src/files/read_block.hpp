// The storage of a block read ahead: bytes that a read fills, so that
// growing it leaves them as they were instead of clearing each one first.
// A 64 KiB block cleared for every small library costs more than reading
// the library whole. The storage is kept when the block shrinks (a read
// that brought fewer bytes), so that the next read of the same size needs
// no new allocation.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace drvlib::files {

class ReadBlock {
 public:
  std::size_t size() const { return size_; }
  std::uint8_t* data() { return storage_.get(); }
  const std::uint8_t* data() const { return storage_.get(); }
  const std::uint8_t* begin() const { return storage_.get(); }
  void clear() { size_ = 0; }
  // The first `size` bytes: those held are kept, new ones are left as the
  // allocation gives them (the read that follows fills them).
  void resize(std::size_t size) {
    if (size > capacity_) {
      // new[] without (): the bytes are left as they are, not cleared.
      std::unique_ptr<std::uint8_t[]> grown(new std::uint8_t[size]);
      std::copy_n(storage_.get(), size_, grown.get());
      storage_ = std::move(grown);
      capacity_ = size;
    }
    size_ = size;
  }

 private:
  std::unique_ptr<std::uint8_t[]> storage_;
  std::size_t capacity_ = 0;
  std::size_t size_ = 0;
};

}  // namespace drvlib::files
