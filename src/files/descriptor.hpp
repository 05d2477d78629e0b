// The one owner of a host descriptor. It closes through HostFiles, so that a
// test's faults reach every close; close() reports, the destructor is quiet.
#pragma once

#include <utility>

#include "files/host_files.hpp"

namespace drvlib::files {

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
  // Owns `fd` (or nothing, when it is negative) and closes it through `host`.
  Fd(HostFiles& host, int fd) : host_(&host), fd_(fd) {}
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
      host_ = other.host_;
      fd_ = std::move(other.fd_);
    }
    return *this;
  }
  ~Fd() { closeQuietly(); }

  bool valid() const { return fd_ >= 0; }
  int get() const { return fd_; }
  bool owned() const { return host_ != nullptr; }

  // Gives the descriptor up and closes it when owned: false, with errno set,
  // when the host refuses the close.
  bool close();

 private:
  void closeQuietly() noexcept;

  HostFiles* host_ = nullptr;
  Handed<int, -1> fd_;
};

}  // namespace drvlib::files
