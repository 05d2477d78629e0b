// The one owner of a host descriptor, for every floor that opens one: the
// files (closed through HostFiles, so that a test's faults reach every
// close), the console's terminal and the pipes of its helpers and of the
// break (closed by the host's own close). close() reports; the destructor is
// quiet.
#pragma once

#include <utility>

namespace drvlib::host {

// Closes a descriptor: 0, or -1 with errno set; the descriptor is given up
// either way.
class DescriptorCloser {
 public:
  virtual int close(int fd) = 0;

 protected:
  ~DescriptorCloser() = default;
};

// The host's own close (close(2), or the C library's _close on Windows).
DescriptorCloser& nativeCloser();

// A value that a move hands over, leaving the empty value behind, so that a
// class holding it can move with = default.
template <typename T, T kEmpty>
class Handed {
 public:
  Handed() = default;
  Handed(T value) : value_(value) {}  // NOLINT: a plain value converts
  Handed(const Handed&) = delete;
  Handed& operator=(const Handed&) = delete;
  Handed(Handed&& other) noexcept
      : value_(std::exchange(other.value_, kEmpty)) {}
  Handed& operator=(Handed&& other) noexcept {
    value_ = std::exchange(other.value_, kEmpty);
    return *this;
  }
  Handed& operator=(T value) {
    value_ = value;
    return *this;
  }
  operator T() const { return value_; }  // NOLINT: reads as the value

 private:
  T value_ = kEmpty;
};

class Fd {
 public:
  Fd() = default;
  // Owns `fd` (or nothing, when it is negative) and closes it through
  // `closer`.
  Fd(DescriptorCloser& closer, int fd) : closer_(&closer), fd_(fd) {}
  // Owns `fd` and closes it with the host's own close.
  static Fd native(int fd) { return Fd(nativeCloser(), fd); }
  // A descriptor someone else owns (the screen, standard output): used, never
  // closed.
  static Fd borrow(int fd) {
    Fd borrowed;
    borrowed.fd_ = fd;
    return borrowed;
  }

  Fd(Fd&&) noexcept = default;
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      closeQuietly();
      closer_ = other.closer_;
      fd_ = std::move(other.fd_);
    }
    return *this;
  }
  ~Fd() { closeQuietly(); }

  bool valid() const { return fd_ >= 0; }
  int get() const { return fd_; }
  bool owned() const { return closer_ != nullptr; }

  // Gives the descriptor up and closes it when owned: false, with errno set,
  // when the host refuses the close.
  bool close();
  // Gives the descriptor up and closes it when owned, keeping errno: what
  // the close says is of no account here.
  void closeQuietly() noexcept;
  // Gives the descriptor up unclosed: its number, for the caller to close.
  int release() {
    const int fd = fd_;
    fd_ = -1;
    closer_ = nullptr;
    return fd;
  }

 private:
  DescriptorCloser* closer_ = nullptr;
  Handed<int, -1> fd_;
};

}  // namespace drvlib::host
