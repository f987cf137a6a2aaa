#include "repo_status.h"

#include <string_view>
#include <vector>

namespace vc::docs_repos {
namespace {

StatusWrite run(sqlite::Pool& pool, std::string_view sql, const std::vector<sqlite::Value>& binds) {
  auto connection = pool.acquire();
  if (!connection) return fail(connection.error());
  auto statement = (*connection)->prepare(sql);
  if (!statement) return fail(statement.error());
  for (std::size_t i = 0; i < binds.size(); ++i) {
    if (auto bound = statement->bind(static_cast<int>(i) + 1, binds[i]); !bound)
      return fail(bound.error());
  }
  if (auto done = statement->step(); !done) return fail(done.error());
  return {};
}

}  // namespace

StatusWrite update_repo_status(sqlite::Pool& pool, const std::string& repo_id,
                               const std::string& status,
                               const std::optional<std::string>& error_message) {
  return run(pool, "UPDATE docs_repos SET status = ?, error_message = ? WHERE id = ?",
             {status, error_message ? sqlite::Value(*error_message) : sqlite::Value(sqlite::Null{}),
              repo_id});
}

StatusWrite mark_repo_ready(sqlite::Pool& pool, const std::string& repo_id) {
  return run(pool,
             "UPDATE docs_repos SET status = ?, error_message = NULL, "
             "last_indexed_at = datetime('now') WHERE id = ?",
             {std::string("ready"), repo_id});
}

}  // namespace vc::docs_repos
