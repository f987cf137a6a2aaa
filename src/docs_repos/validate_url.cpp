#include "platform/runtime/runtime.h"
#include "commands.h"
#include "git_jobs.h"
#include "log.h"
#include "platform/text/url_redaction.h"

namespace vc::docs_repos {

using text::redact_credentials;

CommandOutcome validate_git_repo_url(std::string url) {
  logger()->info("Attempting to validate git repo URL: {}", redact_credentials(url));
  auto job = runtime::run_blocking([url] { return connect_remote_blocking(url); });
  auto done = co_await std::move(job);
  if (!done) {
    logger()->error("Task execution error during validation for {}: {}", redact_credentials(url),
                    done.error().text);
    co_return fail("Internal error during validation task: " + done.error().text);
  }
  auto& reached = *done;
  if (!reached) co_return fail(std::move(reached).error());
  logger()->info("Validation successful for URL: {}", redact_credentials(url));
  co_return Result<void, std::string>{};
}

}  // namespace vc::docs_repos
