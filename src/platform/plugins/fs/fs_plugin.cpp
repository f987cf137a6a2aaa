#include "fs_plugin.h"

#include <fmt/format.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>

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

// The whole answer is built in memory on the host and again in the page, so
// a file past this size is refused rather than read.
constexpr std::uintmax_t kMaxReadBytes = 64 * 1024 * 1024;

// Bytes travel to the page as base64 text: a JSON array of numbers takes
// four times the space and far longer to build and to parse.
std::string base64(std::string_view bytes) {
  static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const auto n = std::uint32_t(std::uint8_t(bytes[i])) << 16 | std::uint32_t(std::uint8_t(bytes[i + 1])) << 8 |
                   std::uint8_t(bytes[i + 2]);
    for (int shift : {18, 12, 6, 0}) out.push_back(kDigits[(n >> shift) & 63]);
  }
  if (const std::size_t rest = bytes.size() - i; rest > 0) {
    std::uint32_t n = std::uint32_t(std::uint8_t(bytes[i])) << 16;
    if (rest == 2) n |= std::uint32_t(std::uint8_t(bytes[i + 1])) << 8;
    out.push_back(kDigits[(n >> 18) & 63]);
    out.push_back(kDigits[(n >> 12) & 63]);
    out.push_back(rest == 2 ? kDigits[(n >> 6) & 63] : '=');
    out.push_back('=');
  }
  return out;
}

Outcome read_bytes(const stdfs::path& path, bool as_text) {
  // Opening a named pipe waits for a writer, for good if none comes; a
  // directory or a device has no size to read by. A missing path fails at
  // the opening below.
  std::error_code error;
  if (auto status = stdfs::status(path, error); !error && !stdfs::is_regular_file(status))
    return fail(fmt::format("failed to read {}: not a regular file", path.string()));
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return fail(failure("open", path, std::error_code(errno, std::generic_category())));
  const auto size = static_cast<std::uintmax_t>(std::streamoff(in.tellg()));
  if (size > kMaxReadBytes)
    return fail(fmt::format("failed to read {}: the file holds {} bytes, more than the {} bytes a read may return",
                            path.string(), size, kMaxReadBytes));
  std::string content(size, '\0');
  in.seekg(0);
  in.read(content.data(), static_cast<std::streamsize>(size));
  if (in.bad() || std::uintmax_t(in.gcount()) != size)
    return fail(failure("read", path, std::error_code(errno, std::generic_category())));
  if (as_text) return Json(std::move(content));
  return Json(base64(content));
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
