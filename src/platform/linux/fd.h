// An owned file descriptor, closed when it goes out of scope. Linux layer only.
#pragma once

#include <unistd.h>

namespace platform {

class Fd {
 public:
  explicit Fd(int fd = -1) : m_fd(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  Fd(Fd&& other) noexcept : m_fd(other.release()) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      reset(other.release());
    }
    return *this;
  }
  ~Fd() { reset(); }

  int get() const { return m_fd; }
  bool valid() const { return m_fd >= 0; }
  // Hands the descriptor over (to fdopendir, say); this object no longer closes it.
  int release() {
    int fd = m_fd;
    m_fd = -1;
    return fd;
  }
  // Closes now and reports the result (a write-back error shows here).
  int close() {
    int rc = m_fd >= 0 ? ::close(m_fd) : 0;
    m_fd = -1;
    return rc;
  }
  void reset(int fd = -1) {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = fd;
  }

 private:
  int m_fd;
};

}  // namespace platform
