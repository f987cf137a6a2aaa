#include "fs_plugin.h"

#include <fmt/format.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/ipc/args.h"
#include "platform/plugins/answer.h"
#include "platform/plugins/path_scope.h"

namespace vc::plugins::fs {
namespace {

namespace stdfs = std::filesystem;
using ipc::Json;
using Outcome = Result<Json, std::string>;

std::string failure(std::string_view action, const stdfs::path& path, const std::error_code& error) {
  return fmt::format("failed to {} {}: {}", action, path.string(), error.message());
}

Outcome read_bytes(const stdfs::path& path, bool as_text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return fail(failure("open", path, std::error_code(errno, std::generic_category())));
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return fail(failure("read", path, std::error_code(errno, std::generic_category())));
  if (as_text) return Json(std::move(content));
  Json bytes = Json::array();
  for (unsigned char byte : content) bytes.push_back(byte);
  return bytes;
}

Json kind(const stdfs::file_status& target, const stdfs::file_status& link) {
  return {{"isFile", stdfs::is_regular_file(target)},
          {"isDirectory", stdfs::is_directory(target)},
          {"isSymlink", stdfs::is_symlink(link)}};
}

Outcome stat(const stdfs::path& path) {
  std::error_code error;
  auto status = stdfs::status(path, error);
  if (error) return fail(failure("stat", path, error));
  Json info = kind(status, stdfs::symlink_status(path, error));
  info["size"] = stdfs::is_regular_file(status) ? stdfs::file_size(path, error) : 0;
  auto written = stdfs::last_write_time(path, error);
  if (error) {
    info["mtime"] = nullptr;
  } else {
    auto since_epoch = std::chrono::file_clock::to_sys(written).time_since_epoch();
    info["mtime"] = std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count();
  }
  return info;
}

Outcome read_dir(const stdfs::path& path) {
  std::error_code error;
  stdfs::directory_iterator entries(path, error);
  if (error) return fail(failure("read directory", path, error));
  Json list = Json::array();
  for (const auto& entry : entries) {
    // A link is reported as a link; what it points to is not followed.
    auto link = entry.symlink_status(error);
    Json item = kind(link, link);
    item["name"] = entry.path().filename().string();
    list.push_back(std::move(item));
  }
  return list;
}

Outcome run(std::string_view command, const stdfs::path& path) {
  if (command == "exists") {
    std::error_code error;
    return Json(stdfs::exists(path, error));
  }
  if (command == "read_text_file") return read_bytes(path, true);
  if (command == "read_file") return read_bytes(path, false);
  if (command == "stat") return stat(path);
  if (command == "mkdir") {
    std::error_code error;
    if (!stdfs::create_directory(path, error) && error) return fail(failure("create", path, error));
    return Json(nullptr);
  }
  return read_dir(path);
}

bool known(std::string_view command) {
  for (auto name : {"exists", "read_text_file", "read_file", "stat", "read_dir", "mkdir"})
    if (command == name) return true;
  return false;
}

// The checked path to work on, or the refusal naming the path as it was sent.
Result<stdfs::path, std::string> scoped_path(const std::string& raw, const acl::Access& access) {
  if (auto path = path_in_scope(raw, access)) return *path;
  return fail("forbidden path: " + raw);
}

}  // namespace

Plugin plugin() {
  Plugin plugin;
  plugin.name = "fs";
  plugin.init = [](const ipc::AppHandle&, const Json&) -> Result<void, std::string> { return {}; };
  plugin.call = [](std::string_view command, ipc::InvokeMessage message,
                   const acl::Access& access) {
    if (!known(command)) return false;
    auto raw = ipc::extract<std::string>(message, "path");
    if (!raw) return message.answer(ipc::Answer::failure_text(raw.error())), true;
    auto job = [command = std::string(command), raw = *raw, access]() -> Outcome {
      auto path = scoped_path(raw, access);
      if (!path) return fail(path.error());
      return run(command, *path);
    };
    answer_blocking(std::move(message), std::move(job));
    return true;
  };
  return plugin;
}

}  // namespace vc::plugins::fs
