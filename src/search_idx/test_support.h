// Shared fixtures of the index tests: files written into a folder, and the
// index logger's records captured in memory.
#pragma once

#include <spdlog/sinks/base_sink.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "log.h"

namespace vc::search_idx::testing {

inline void write_file(const std::filesystem::path& file, const std::string& text) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

struct Record {
  spdlog::level::level_enum level;
  std::string text;
};

// Collects the index logger's records at every level while it lives. A hook
// may hold up the logging thread, which lets a test pause a build at a known
// step.
class LogCapture {
 public:
  using Hook = std::function<void(const Record&)>;

  LogCapture() : sink_(std::make_shared<Sink>()) {
    auto log = logger();
    previous_level_ = log->level();
    log->set_level(spdlog::level::trace);
    log->sinks().push_back(sink_);
  }
  ~LogCapture() {
    auto& sinks = logger()->sinks();
    std::erase(sinks, sink_);
    logger()->set_level(previous_level_);
  }

  void on_record(Hook hook) {
    std::lock_guard lock(sink_->hook_mutex);
    sink_->hook = std::move(hook);
  }

  std::vector<Record> records() const {
    std::lock_guard lock(sink_->records_mutex);
    return sink_->records;
  }

  bool has(spdlog::level::level_enum level, const std::string& text) const {
    for (const auto& r : records())
      if (r.level == level && r.text == text) return true;
    return false;
  }

 private:
  struct Sink : spdlog::sinks::base_sink<spdlog::details::null_mutex> {
    void sink_it_(const spdlog::details::log_msg& msg) override {
      Record record{msg.level, std::string(msg.payload.data(), msg.payload.size())};
      {
        std::lock_guard lock(records_mutex);
        records.push_back(record);
      }
      Hook current;
      {
        std::lock_guard lock(hook_mutex);
        current = hook;
      }
      if (current) current(record);
    }
    void flush_() override {}

    mutable std::mutex records_mutex;
    std::vector<Record> records;
    std::mutex hook_mutex;
    Hook hook;
  };

  std::shared_ptr<Sink> sink_;
  spdlog::level::level_enum previous_level_;
};

}  // namespace vc::search_idx::testing
