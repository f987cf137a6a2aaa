/*
 * Resolves both paths with canonical and treats the path as outside when the root's components are
 * not a prefix of its own.
 */
#include "within.h"

#include <algorithm>
#include <system_error>

namespace vc::search_idx {

bool leads_outside(const std::filesystem::path& root, const std::filesystem::path& path) {
  std::error_code error;
  const auto real_root = std::filesystem::canonical(root, error);
  if (error) return false;
  const auto real_path = std::filesystem::canonical(path, error);
  if (error) return false;
  auto mismatch = std::mismatch(real_root.begin(), real_root.end(), real_path.begin(), real_path.end());
  // Whole components are compared, so /repo2/x is outside /repo.
  return mismatch.first != real_root.end();
}

}  // namespace vc::search_idx
