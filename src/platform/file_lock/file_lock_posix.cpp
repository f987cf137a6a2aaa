/*
 * Implements FileLock with flock on a descriptor that each acquire opens itself. The lock belongs
 * to that open file, so two acquires in one process conflict just as two processes do, and closing
 * the descriptor in the destructor is the only release.
 */
#include "file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace vc::file_lock {

Result<std::optional<FileLock>, std::string> FileLock::acquire(const std::filesystem::path& file, Wait wait) {
  const int descriptor = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (descriptor < 0) return fail("cannot open " + file.string() + ": " + std::strerror(errno));
  // Wrapping the descriptor before flock means each failure return below closes it through the
  // destructor.
  FileLock lock(descriptor);
  // With LOCK_NB a held lock fails at once with EWOULDBLOCK instead of waiting.
  const int operation = wait == Wait::Yes ? LOCK_EX : LOCK_EX | LOCK_NB;
  int locked;
  do {
    locked = ::flock(descriptor, operation);
  } while (locked != 0 && errno == EINTR);
  if (locked == 0) return std::optional<FileLock>(std::move(lock));
  if (errno == EWOULDBLOCK) return std::optional<FileLock>();
  return fail("cannot lock " + file.string() + ": " + std::strerror(errno));
}

// -1 marks the moved-from object, so its destructor closes nothing.
FileLock::FileLock(FileLock&& other) noexcept : descriptor_(std::exchange(other.descriptor_, -1)) {}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
  std::swap(descriptor_, other.descriptor_);
  return *this;
}

FileLock::~FileLock() {
  // Closing the only descriptor of the open file releases its lock.
  if (descriptor_ >= 0) ::close(descriptor_);
}

}  // namespace vc::file_lock
