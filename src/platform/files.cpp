#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <random>
#include <utility>
#include <string>

#include "platform/posix_file.h"
#include "text/codepage.h"

namespace vellox {
namespace {

// The file system of this platform names files in UTF-8.
std::string nativePath(const Text& path) { return gbkToUtf8(path); }

using posix::FileDescriptor;
using posix::writeFully;

}  // namespace

std::optional<Text> LocalFileStore::readAll(const Text& path) {
  FileDescriptor fd(::open(nativePath(path).c_str(), O_RDONLY | O_CLOEXEC));
  struct stat info {};
  if (fd.get() < 0 || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  return posix::readToEnd(fd.get());
}

std::optional<Text> LocalFileStore::readAtMost(const Text& path, std::size_t maxBytes) {
  // O_NONBLOCK: opening a named pipe the user picked must not wait for a writer; the type check
  // below then refuses it.
  FileDescriptor fd(::open(nativePath(path).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  struct stat info {};
  if (fd.get() < 0 || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  if (static_cast<std::size_t>(info.st_size) > maxBytes) return std::nullopt;
  // The file may grow while it is read: stop one byte past the limit.
  Text content;
  char buffer[1 << 16];
  while (content.size() <= maxBytes) {
    const std::size_t want = std::min(sizeof buffer, maxBytes + 1 - content.size());
    const ssize_t n = ::read(fd.get(), buffer, want);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    content.append(buffer, static_cast<std::size_t>(n));
  }
  if (content.size() > maxBytes) return std::nullopt;
  return content;
}

bool LocalFileStore::writeAll(const Text& path, const Text& bytes) {
  return replaceFile(path, bytes, 0666);
}

bool LocalFileStore::writeProgram(const Text& path, const Text& bytes) {
  return replaceFile(path, bytes, 0777);
}

bool LocalFileStore::replaceFile(const Text& path, const Text& bytes, unsigned mode) {
  // Write beside the target and rename over it, so a failed write never leaves a truncated file
  // where the user's previous file was.
  const std::string target = nativePath(path);
  struct stat info {};
  if (::stat(target.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) return false;
  // O_EXCL with a random suffix: the umask applies to the new file as it would to the target.
  std::random_device random;
  std::string temp;
  FileDescriptor fd(-1);
  for (int attempt = 0; attempt < 16 && fd.get() < 0; ++attempt) {
    temp = target + ".tmp" + std::to_string(random());
    fd = FileDescriptor(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(mode)));
    if (fd.get() < 0 && errno != EEXIST) return false;
  }
  if (fd.get() < 0) return false;
  // Replacing a file keeps its permissions.
  const bool keptMode = ::stat(target.c_str(), &info) != 0 || ::fchmod(fd.get(), info.st_mode & 07777) == 0;
  const bool ok = keptMode && writeFully(fd.get(), bytes) && fd.close() &&
                  ::rename(temp.c_str(), target.c_str()) == 0;
  if (!ok) ::unlink(temp.c_str());
  return ok;
}

bool LocalFileStore::exists(const Text& path) {
  struct stat info {};
  return ::stat(nativePath(path).c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace vellox
