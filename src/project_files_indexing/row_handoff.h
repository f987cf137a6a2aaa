// Batches of rows passed from the walk's thread to the thread that stores
// them while the walk goes on. At most `capacity` batches wait, so a walk
// faster than its writer holds a bounded number of rows. Either side ends
// it: the walk with close() (complete or not), the writer with abandon(),
// after which the walk's pushes answer false and it stops.
//
//   RowHandoff handoff(4);
//   walk thread:   if (!handoff.push(std::move(batch))) return;  ...  handoff.close(true);
//   writer thread: while (auto batch = handoff.pop()) store(*batch);
//                  if (!handoff.complete()) ...;  // the walk broke off
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>

#include "file_rows.h"

namespace vc::project_files_indexing {

class RowHandoff {
 public:
  explicit RowHandoff(std::size_t capacity) : capacity_(capacity) {}

  // Waits while `capacity` batches wait; false once the writer has abandoned.
  bool push(FileRows batch) {
    std::unique_lock lock(mutex_);
    room_.wait(lock, [&] { return abandoned_ || waiting_.size() < capacity_; });
    if (abandoned_) return false;
    waiting_.push_back(std::move(batch));
    ready_.notify_one();
    return true;
  }

  // The next batch, waiting while none is there and the walk goes on; none
  // once the walk has closed and every batch is taken, or at once after an
  // incomplete close, whose rows must not be stored.
  std::optional<FileRows> pop() {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [&] { return !waiting_.empty() || closed_; });
    if (waiting_.empty() || (closed_ && !complete_)) return std::nullopt;
    FileRows batch = std::move(waiting_.front());
    waiting_.pop_front();
    room_.notify_one();
    return batch;
  }

  // The first close counts.
  void close(bool complete) {
    std::lock_guard lock(mutex_);
    if (closed_) return;
    closed_ = true;
    complete_ = complete;
    ready_.notify_all();
  }

  void abandon() {
    std::lock_guard lock(mutex_);
    abandoned_ = true;
    waiting_.clear();
    room_.notify_all();
  }

  // Whether the walk closed after its last entry.
  bool complete() const {
    std::lock_guard lock(mutex_);
    return closed_ && complete_;
  }

 private:
  const std::size_t capacity_;
  mutable std::mutex mutex_;
  std::condition_variable room_;
  std::condition_variable ready_;
  std::deque<FileRows> waiting_;
  bool closed_ = false;
  bool complete_ = false;
  bool abandoned_ = false;
};

}  // namespace vc::project_files_indexing
