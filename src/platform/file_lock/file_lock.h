// An advisory lock on a file, which tells processes of the app (a second
// running instance shares the data folders) whether some job still runs. The
// system drops the lock when its holder ends, however it ends, a kill
// included: a lock that can be taken means nobody is at work.
//
//   auto lock = FileLock::acquire(base / "0190c4a2.lock", FileLock::Wait::No);
//   if (lock && !*lock) ...;   // held: a job runs for it somewhere
//
// Two holders in one process exclude each other as two processes do. The
// file is created when missing and stays when the lock is dropped.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "platform/result/result.h"

namespace vc::file_lock {

class FileLock {
 public:
  enum class Wait { No, Yes };

  // The lock, or none when someone else holds it and `wait` is No; with Yes,
  // blocks until it is free. Fails with the system's text when the file
  // cannot be opened or created.
  static Result<std::optional<FileLock>, std::string> acquire(const std::filesystem::path& file, Wait wait);

  FileLock(FileLock&& other) noexcept;
  // The lock held before goes with `other`.
  FileLock& operator=(FileLock&& other) noexcept;
  FileLock(const FileLock&) = delete;
  ~FileLock();

 private:
  explicit FileLock(int descriptor) : descriptor_(descriptor) {}
  int descriptor_;
};

}  // namespace vc::file_lock
