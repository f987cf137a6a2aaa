#include "git_jobs.h"

#include <git2.h>

#include <memory>
#include <system_error>

#include "checkout_filters.h"
#include "credentials.h"
#include "git_error.h"
#include "log.h"
#include "platform/text/url_redaction.h"

namespace vc::docs_repos {

using text::redact_credentials;

namespace {

namespace fs = std::filesystem;

int set_up_libgit2() {
  const int initialised = git_libgit2_init();
  // The indexer hashes every object it receives while a fetch writes the
  // pack, and the pack's trailer is checked; by default libgit2 hashes each
  // object once more whenever it is read back, so a checkout would hash every
  // file twice. Objects are checked once, when they arrive, as git does.
  git_libgit2_opts(GIT_OPT_ENABLE_STRICT_HASH_VERIFICATION, 0);
  return initialised;
}

void ensure_libgit2() {
  // Balanced by nobody on purpose: libgit2 stays set up for the process.
  static const int initialised = set_up_libgit2();
  (void)initialised;
}

template <class T, void (*Free)(T*)>
struct Freer {
  void operator()(T* object) const { Free(object); }
};
using Remote = std::unique_ptr<git_remote, Freer<git_remote, git_remote_free>>;
using Repository = std::unique_ptr<git_repository, Freer<git_repository, git_repository_free>>;
using Commit = std::unique_ptr<git_commit, Freer<git_commit, git_commit_free>>;
using Object = std::unique_ptr<git_object, Freer<git_object, git_object_free>>;

git_fetch_options fetch_options(CredentialRequests& requests) {
  git_fetch_options options;
  git_fetch_options_init(&options, GIT_FETCH_OPTIONS_VERSION);
  options.callbacks = credential_callbacks(requests);
  return options;
}

// libgit2 quotes a URL it cannot use, credentials and all, in its error text.
GitOutcome failed(std::string text) {
  logger()->error("{}", redact_credentials(text));
  return fail(std::move(text));
}

// The checkout git_clone would do (safe strategy, HEAD's tree), but without
// looking up filters for each file when none can apply.
int check_out_head(git_repository* repo) {
  // An empty remote leaves HEAD unborn: there is nothing to check out.
  const int unborn = git_repository_head_unborn(repo);
  if (unborn != 0) return unborn < 0 ? unborn : 0;
  git_object* raw = nullptr;
  const int rc = git_revparse_single(&raw, repo, "HEAD^{tree}");
  Object tree(raw);
  if (rc < 0) return rc;
  git_checkout_options options;
  git_checkout_options_init(&options, GIT_CHECKOUT_OPTIONS_VERSION);
  options.checkout_strategy = GIT_CHECKOUT_SAFE;
  options.disable_filters =
      !checkout_may_filter(repo, reinterpret_cast<const git_tree*>(tree.get()));
  return git_checkout_tree(repo, tree.get(), &options);
}

GitOutcome clone_repo(const std::string& repo_id, const std::string& url, const fs::path& target) {
  logger()->info("Cloning repository {} from {}", repo_id, redact_credentials(url));
  CredentialRequests requests;
  git_clone_options options;
  git_clone_options_init(&options, GIT_CLONE_OPTIONS_VERSION);
  options.fetch_opts = fetch_options(requests);
  options.checkout_opts.checkout_strategy = GIT_CHECKOUT_NONE;
  // The target is ours only when this clone creates it: whatever appeared
  // there since the caller looked (another run's clone, say) makes the clone
  // fail and must survive that failure.
  std::error_code creating;
  const bool created = fs::create_directories(target, creating);
  git_repository* raw = nullptr;
  int rc = git_clone(&raw, url.c_str(), target.c_str(), &options);
  Repository repo(raw);
  if (rc >= 0) rc = check_out_head(repo.get());
  if (rc < 0) {
    GitOutcome outcome = failed("Failed to clone repo " + repo_id + ": " + git_error_text(rc));
    // No partial clone may stay behind; a failed removal changes nothing for the caller.
    std::error_code ignored;
    if (created) fs::remove_all(target, ignored);
    return outcome;
  }
  logger()->info("Successfully cloned repo {}", repo_id);
  return {};
}

GitOutcome update_repo(const std::string& repo_id, const fs::path& target) {
  auto log = logger();
  log->info("Fetching updates for existing repository {}", repo_id);

  git_repository* raw_repo = nullptr;
  int rc = git_repository_open(&raw_repo, target.c_str());
  Repository repo(raw_repo);
  if (rc < 0)
    return failed("Failed to open existing repository at '" + target.string() + "': " +
                  git_error_text(rc));

  git_remote* raw_remote = nullptr;
  rc = git_remote_lookup(&raw_remote, repo.get(), "origin");
  Remote remote(raw_remote);
  if (rc < 0)
    return failed("Failed to find remote 'origin' in repo " + repo_id + ": " + git_error_text(rc));

  log->debug("Fetching from origin for repo {}", repo_id);
  CredentialRequests requests;
  const git_fetch_options options = fetch_options(requests);
  const git_strarray configured_refspecs{nullptr, 0};
  rc = git_remote_fetch(remote.get(), &configured_refspecs, &options, nullptr);
  if (rc < 0)
    return failed("Failed to fetch updates for repo " + repo_id + ": " + git_error_text(rc));
  log->debug("Fetch successful for repo {}", repo_id);

  git_oid fetched;
  rc = git_reference_name_to_id(&fetched, repo.get(), "FETCH_HEAD");
  if (rc < 0) {
    log->warn(
        "Failed to find FETCH_HEAD ref after fetch in repo {}: {}. Remote might be empty or fetch "
        "incomplete.",
        repo_id, git_error_text(rc));
    return {};
  }

  git_commit* raw_commit = nullptr;
  rc = git_commit_lookup(&raw_commit, repo.get(), &fetched);
  Commit commit(raw_commit);
  if (rc < 0)
    return failed("Failed to find commit for FETCH_HEAD in repo " + repo_id + ": " +
                  git_error_text(rc));

  char hex[GIT_OID_HEXSZ + 1];
  git_oid_tostr(hex, sizeof hex, &fetched);
  log->debug("Resetting repo {} to FETCH_HEAD commit {}", repo_id, hex);
  rc = git_reset(repo.get(), reinterpret_cast<const git_object*>(commit.get()), GIT_RESET_HARD,
                 nullptr);
  if (rc < 0)
    return failed("Failed to reset repo " + repo_id + " after fetch: " + git_error_text(rc));

  log->info("Successfully updated repo {}", repo_id);
  return {};
}

}  // namespace

GitOutcome connect_remote_blocking(const std::string& url) {
  ensure_libgit2();
  CredentialRequests requests;
  const git_remote_callbacks callbacks = credential_callbacks(requests);

  git_remote* raw = nullptr;
  int rc = git_remote_create_detached(&raw, url.c_str());
  Remote remote(raw);
  if (rc < 0)
    return fail("Invalid Git URL format or initial setup failed: " + git_error_text(rc));

  auto log = logger();
  log->debug("Attempting to connect to remote: {}", redact_credentials(url));
  rc = git_remote_connect(remote.get(), GIT_DIRECTION_FETCH, &callbacks, nullptr, nullptr);
  if (rc < 0) {
    const std::string reason = git_error_text(rc);
    log->warn("Failed to connect to repository '{}': {}", redact_credentials(url),
              redact_credentials(reason));
    return fail("Failed to validate repository '" + url + "'. Reason: " + reason);
  }
  log->info("Successfully connected to remote: {}", redact_credentials(url));
  git_remote_disconnect(remote.get());
  return {};
}

GitOutcome clone_or_update_repo_blocking(const std::string& repo_id, const std::string& url,
                                         const fs::path& target, bool exists) {
  ensure_libgit2();
  return exists ? update_repo(repo_id, target) : clone_repo(repo_id, url, target);
}

}  // namespace vc::docs_repos
