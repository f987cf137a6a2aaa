// Test helpers: a private temporary folder, and one page call of a plugin
// command as the framework makes it, access check included, waiting for the
// answer.
#pragma once

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <string>

#include "platform/acl/acl.h"
#include "platform/plugins/plugin.h"

namespace vc::plugins::testing {

// A new empty folder of this test's own (symbolic links resolved).
inline std::filesystem::path make_temp_dir(const std::string& prefix) {
  std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "_XXXXXX")).string();
  if (!mkdtemp(pattern.data())) ADD_FAILURE() << "mkdtemp failed for " << pattern;
  return std::filesystem::canonical(pattern);
}

struct Reply {
  bool ok;
  ipc::Json value;
};

inline Reply call(const Plugin& plugin, const ipc::AppHandle& app, const std::string& command,
                  ipc::Payload payload) {
  std::string key = fmt::format("plugin:{}|{}", plugin.name, command);
  auto access = acl::check(acl::app_grants(), "main", true, key);
  if (!access) return {false, access.error()};
  auto answered = std::make_shared<std::promise<ipc::Answer>>();
  auto future = answered->get_future();
  ipc::InvokeMessage message(key, std::move(payload), "main", app,
                             [answered](ipc::Answer answer) { answered->set_value(answer); });
  if (!plugin.call(command, std::move(message), *access))
    return {false, fmt::format("Command {} not found", key)};
  if (future.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
    ADD_FAILURE() << key << " was never answered";
    return {false, nullptr};
  }
  auto answer = future.get();
  return {answer.ok, ipc::Json::parse(answer.json)};
}

}  // namespace vc::plugins::testing
