#include "blocking_job.h"
#include "commands.h"
#include "git_jobs.h"
#include "log.h"
#include "platform/text/url_redaction.h"

namespace vc::docs_repos {

using text::redact_credentials;

CommandOutcome validate_git_repo_url(std::string url) {
  logger()->info("Attempting to validate git repo URL: {}", redact_credentials(url));
  auto job = run_job([url] { return connect_remote_blocking(url); });
  auto done = co_await std::move(job);
  if (auto* failure = std::get_if<JobFailure>(&done)) {
    logger()->error("Task execution error during validation for {}: {}", redact_credentials(url),
                    failure->text);
    co_return fail("Internal error during validation task: " + failure->text);
  }
  auto& reached = std::get<0>(done);
  if (!reached) co_return fail(std::move(reached).error());
  logger()->info("Validation successful for URL: {}", redact_credentials(url));
  co_return Result<void, std::string>{};
}

}  // namespace vc::docs_repos
