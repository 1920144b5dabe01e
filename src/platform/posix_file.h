// POSIX file descriptors for the code that keeps files of its own: the file store and the run
// journal. One place owns the descriptor and the loops that survive interrupted system calls.
#pragma once

#include <cerrno>
#include <optional>
#include <string>
#include <string_view>

namespace vellox::posix {

// A POSIX file descriptor, closed on destruction.
class FileDescriptor {
 public:
  FileDescriptor() = default;
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(FileDescriptor&& other) noexcept;
  FileDescriptor& operator=(FileDescriptor&& other) noexcept;
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor();

  int get() const { return fd_; }
  // Closes the descriptor now (if open).
  void reset();
  // Closes now and reports whether the close succeeded (a failed close can mean lost data).
  bool close();

 private:
  int fd_ = -1;
};

// Calls `call` again while it fails with EINTR; returns its last result.
template <typename Call>
auto retryOnInterrupt(Call call) {
  decltype(call()) result;
  do {
    result = call();
  } while (result == -1 && errno == EINTR);
  return result;
}

// Writes every byte of `bytes` to `fd`; false when a write fails.
bool writeFully(int fd, std::string_view bytes);

// Every byte from `fd`'s position to its end, or nothing when a read fails.
std::optional<std::string> readToEnd(int fd);

}  // namespace vellox::posix
