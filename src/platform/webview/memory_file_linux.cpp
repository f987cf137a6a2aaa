/*
 * Makes a sealed in-memory file on Linux: memfd_create gives an anonymous file that allows
 * sealing, writev puts every piece and one NUL into it, and fcntl then adds the shrink, grow,
 * write and seal seals. The MemoryFile owns the descriptor from creation, so any step that fails
 * closes it on return. release hands the descriptor out and leaves -1 behind.
 */
#include "memory_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstring>
#include <utility>
#include <vector>

namespace vc::webview {
namespace {

std::string system_error(const char* step) { return std::string(step) + ": " + std::strerror(errno); }

// Writes every byte of `pieces`, however many calls that takes.
bool write_all(int descriptor, std::vector<iovec> pieces) {
  iovec* next = pieces.data();
  iovec* const end = next + pieces.size();
  while (next != end) {
    // writev takes at most IOV_MAX vectors per call, so a longer list goes in batches.
    const ssize_t written = writev(descriptor, next, static_cast<int>(std::min<std::ptrdiff_t>(end - next, IOV_MAX)));
    if (written < 0) {
      // An interrupted call is retried.
      if (errno == EINTR) continue;
      return false;
    }
    // What went: whole pieces, then perhaps the start of the next one.
    auto left = static_cast<std::size_t>(written);
    while (next != end && left >= next->iov_len) left -= (next++)->iov_len;
    // Part of a piece went, so its start is skipped and the next call resumes inside it. With
    // pieces of 3 and 5 bytes and 4 written, the first is passed and the second starts 1 byte in
    // with 4 left.
    if (left > 0) {
      next->iov_base = static_cast<char*>(next->iov_base) + left;
      next->iov_len -= left;
    }
  }
  return true;
}

}  // namespace

Result<MemoryFile, std::string> MemoryFile::holding(std::initializer_list<std::string_view> pieces) {
  const int descriptor = memfd_create("vemora-answer", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (descriptor < 0) return fail(system_error("memfd_create"));
  MemoryFile file(descriptor);
  static const char kEnd = '\0';
  std::vector<iovec> vectors;
  for (std::string_view piece : pieces) vectors.push_back({const_cast<char*>(piece.data()), piece.size()});
  // The NUL that lets the receiver read the text as a C string.
  vectors.push_back({const_cast<char*>(&kEnd), 1});
  if (!write_all(descriptor, std::move(vectors))) return fail(system_error("writing the memory file"));
  if (fcntl(descriptor, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0)
    return fail(system_error("sealing the memory file"));
  return file;
}

MemoryFile::MemoryFile(MemoryFile&& other) noexcept : descriptor_(std::exchange(other.descriptor_, -1)) {}

MemoryFile::~MemoryFile() {
  if (descriptor_ >= 0) close(descriptor_);
}

int MemoryFile::release() { return std::exchange(descriptor_, -1); }

}  // namespace vc::webview
