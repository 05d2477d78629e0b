// The bytes an open file writes out in blocks: held until a block is full,
// then handed on whole, so that the host sees one write per block.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "files/descriptor.hpp"

namespace drvlib::files {

class OutputBuffer {
 public:
  // Room for `capacity` bytes; none until then.
  void reserve(std::size_t capacity) { bytes_.resize(capacity); }
  std::size_t capacity() const { return bytes_.size(); }
  std::size_t size() const { return used_; }
  std::uint8_t* data() { return bytes_.data(); }
  // Where the next byte goes, for a line formatted in place; setSize then
  // takes what was put there.
  std::uint8_t* end() { return bytes_.data() + used_; }
  void setSize(std::size_t size) { used_ = size; }
  void clear() { used_ = 0; }

  // Hands what is held to `handOn` (data, size), emptied first: a failed
  // write of it is not made again.
  template <typename HandOn>
  void handOn(HandOn&& write) {
    if (used_ == 0) return;
    const std::size_t size = used_;
    used_ = 0;
    write(bytes_.data(), size);
  }

  // Appends `bytes`, handing the block on each time `block` bytes are held.
  template <typename HandOn>
  void append(std::span<const std::uint8_t> bytes, std::size_t block,
              HandOn&& write) {
    const std::uint8_t* data = bytes.data();
    std::size_t size = bytes.size();
    while (size > 0) {
      const std::size_t n = std::min(size, block - used_);
      std::copy_n(data, n, bytes_.begin() + static_cast<std::ptrdiff_t>(used_));
      used_ = used_ + n;
      data += n;
      size -= n;
      if (used_ == block) handOn(write);
    }
  }

  // Appends text for a stream that carries the host's own line ends: with
  // `crLf` a LF alone gains a CR, without it a CR LF loses its CR (a CR
  // alone stays). The whole capacity is the block.
  template <typename HandOn>
  void appendText(std::span<const std::uint8_t> bytes, bool crLf,
                  HandOn&& write) {
    if (!crLf) {
      // Runs of bytes between the CRs go in whole.
      const std::uint8_t* const end = bytes.data() + bytes.size();
      const std::uint8_t* from = bytes.data();
      while (from < end) {
        const auto* cr = static_cast<const std::uint8_t*>(
            std::memchr(from, '\r', static_cast<std::size_t>(end - from)));
        if (cr == nullptr) {
          append({from, end}, capacity(), write);
          break;
        }
        const bool endsLine = cr + 1 < end && cr[1] == '\n';
        append({from, static_cast<std::size_t>(cr - from) + (endsLine ? 0 : 1)},
               capacity(), write);
        from = cr + 1;
      }
      return;
    }
    auto put = [&](std::uint8_t byte) {
      bytes_[used_] = byte;
      used_ = used_ + 1;
      if (used_ == bytes_.size()) handOn(write);
    };
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      if (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r')) put('\r');
      put(bytes[i]);
    }
  }

 private:
  std::vector<std::uint8_t> bytes_;
  Handed<std::size_t, 0> used_;
};

}  // namespace drvlib::files
