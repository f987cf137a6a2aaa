// Per-user directories of the application, named after its identifier, and
// the user's home folder and login name.
//
//   vc::paths::AppDirs dirs("com.vemora.chat");
//   auto db = dirs.resolve(vc::paths::BaseDirectory::AppConfig, "vemora_chat.db");
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "platform/result/result.h"

namespace vc::paths {

enum class BaseDirectory { AppConfig, AppData, Home };

class AppDirs {
 public:
  explicit AppDirs(std::string identifier) : identifier_(std::move(identifier)) {}

  // Absolute directory for `base`, or an error text when the environment
  // gives no home folder to derive it from.
  Result<std::filesystem::path, std::string> base(BaseDirectory base) const;

  // `relative` joined to `base`; an absolute `relative` is refused.
  Result<std::filesystem::path, std::string> resolve(BaseDirectory base,
                                                     const std::filesystem::path& relative) const;

  const std::string& identifier() const { return identifier_; }

 private:
  std::string identifier_;
};

Result<std::filesystem::path, std::string> home_dir();

// The name of the user running the process, when the system knows it.
std::optional<std::string> login_name();

}  // namespace vc::paths
