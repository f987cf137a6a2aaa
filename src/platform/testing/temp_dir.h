// Test helpers: a temporary folder removed with everything in it when the
// test ends, and a one-call file writer that creates missing parents.
//
//   vc::testing::TempDir dir;
//   vc::testing::write(dir.path() / "a/b.txt", "text");
#pragma once

#include <filesystem>
#include <string_view>

namespace vc::testing {

// A fresh folder under the system's temporary folder, named so that tests
// running side by side never share one.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

void write(const std::filesystem::path& file, std::string_view text = "x");

}  // namespace vc::testing
