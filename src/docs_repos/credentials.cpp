/*
 * Answers libgit2's credential requests without user input: an SSH agent credential first, then
 * the default ~/.ssh/id_rsa key pair, then libgit2's default credential. git_credentials_callback
 * logs each request and asks the operation's CredentialRequests whether this exact set of allowed
 * kinds was seen before. Only on a first request does it walk the SSH, plaintext and default
 * branches, in that order. ssh_credential returns null rather than failing, so the search falls
 * through to the next allowed kind, and no_credential ends it with a fixed libgit2 error.
 */
#include "credentials.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>

#include "log.h"
#include "git_error.h"
#include "platform/paths/paths.h"
#include "platform/text/display.h"
#include "platform/text/url_redaction.h"

namespace vc::docs_repos {

using text::redact_credentials;
using text::redact_decoded_url;
using text::redact_user;

namespace {

namespace fs = std::filesystem;

// One credential-kind bit paired with the name it shows under in credential_kinds_form.
struct KindName {
  unsigned bit;
  std::string_view name;
};

// In the order the debug form lists them.
constexpr std::array<KindName, 7> kKindNames = {{
    {GIT_CREDENTIAL_USERPASS_PLAINTEXT, "USER_PASS_PLAINTEXT"},
    {GIT_CREDENTIAL_SSH_KEY, "SSH_KEY"},
    {GIT_CREDENTIAL_SSH_MEMORY, "SSH_MEMORY"},
    {GIT_CREDENTIAL_SSH_CUSTOM, "SSH_CUSTOM"},
    {GIT_CREDENTIAL_DEFAULT, "DEFAULT"},
    {GIT_CREDENTIAL_SSH_INTERACTIVE, "SSH_INTERACTIVE"},
    {GIT_CREDENTIAL_USERNAME, "USERNAME"},
}};

struct KeyPair {
  fs::path public_key;
  fs::path private_key;

  // The test records show this as the path inside double quotes.
  std::string quoted_private_key() const {
    return text::debug_quoted(text::display_path(private_key));
  }
};

// Both paths are built from the home directory without touching the disk; the result is empty only
// when no home directory is known.
std::optional<KeyPair> default_key_pair() {
  auto home = paths::home_dir();
  if (!home) return std::nullopt;
  const fs::path ssh = *home / ".ssh";
  return KeyPair{ssh / "id_rsa.pub", ssh / "id_rsa"};
}

// True when the status is read without error and something exists at the path; read permission and
// file type are not checked.
bool readable(const fs::path& path) {
  std::error_code error;
  const auto status = fs::status(path, error);
  return !error && status.type() != fs::file_type::not_found;
}

std::string os_login_name() { return paths::login_name().value_or("Unknown"); }

// Steps 2 and 3 of the search: an SSH credential, or nothing to fall through.
git_credential* ssh_credential(const char* url, const char* username_from_url) {
  auto log = logger();
  if (username_from_url) {
    const std::string user = username_from_url;
    git_credential* credential = nullptr;
    // The agent is tried before any key file, and a key file present in ~/.ssh does not change
    // that.
    if (int rc = git_credential_ssh_key_from_agent(&credential, user.c_str()); rc == 0) {
      log->debug("Using SSH agent credentials for user: {}", user);
      return credential;
    } else {
      log->warn("Failed to get credentials from SSH agent for user {}: {}. Trying default key.",
                user, git_error_text(rc));
    }
    auto keys = default_key_pair();
    if (!keys) {
      log->warn("Could not determine home directory to find default SSH keys.");
      // Returning null here, and after every failure below, lets the caller try plaintext or
      // default if those kinds are allowed.
      return nullptr;
    }
    // Only the private key's presence is checked; the public key path is passed along as built.
    if (!readable(keys->private_key)) {
      log->debug("Default SSH private key not found at {}", keys->quoted_private_key());
      return nullptr;
    }
    if (int rc = git_credential_ssh_key_new(&credential, user.c_str(), keys->public_key.c_str(),
                                            keys->private_key.c_str(), nullptr);
        rc == 0) {
      log->debug("Using default SSH key: {}", keys->quoted_private_key());
      return credential;
    } else {
      log->warn("Failed to use default SSH key {}: {}", keys->quoted_private_key(),
                git_error_text(rc));
    }
    return nullptr;
  }

  // Without a user in the URL, no agent is tried: only the default key, offered under the OS login
  // name or Unknown.
  log->warn("SSH key requested, but no username provided in URL: {}", redact_credentials(url));
  auto keys = default_key_pair();
  if (!keys) return nullptr;
  const std::string user = os_login_name();
  if (!readable(keys->private_key)) return nullptr;
  git_credential* credential = nullptr;
  if (int rc = git_credential_ssh_key_new(&credential, user.c_str(), keys->public_key.c_str(),
                                          keys->private_key.c_str(), nullptr);
      rc == 0) {
    log->debug("Using default SSH key {} with OS user {}", keys->quoted_private_key(), user);
    return credential;
  } else {
    log->warn("Failed to use default SSH key {} with OS user {}: {}", keys->quoted_private_key(),
              user, git_error_text(rc));
  }
  return nullptr;
}

int no_credential(unsigned allowed) {
  logger()->error("Could not acquire credentials. No suitable method found for allowed types: {}",
                  credential_kinds_form(allowed));
  // The test expects libgit2's last error to have class GIT_ERROR_NONE and exactly
  // kNoCredentialMessage.
  git_error_set_str(GIT_ERROR_NONE, kNoCredentialMessage);
  return GIT_ERROR;
}

}  // namespace

bool CredentialRequests::first(unsigned allowed) {
  // Matches the exact bit set, so SSH_KEY and SSH_KEY | DEFAULT count as different requests.
  if (std::find(seen_.begin(), seen_.end(), allowed) != seen_.end()) return false;
  seen_.push_back(allowed);
  return true;
}

// Example: SSH_KEY | DEFAULT gives CredentialType(SSH_KEY | DEFAULT). Names follow kKindNames
// order, not argument order; bits outside the table are dropped, and zero gives CredentialType().
std::string credential_kinds_form(unsigned allowed) {
  std::string names;
  for (const auto& kind : kKindNames) {
    if (!(allowed & kind.bit)) continue;
    if (!names.empty()) names += " | ";
    names += kind.name;
  }
  return "CredentialType(" + names + ")";
}

int git_credentials_callback(git_credential** out, const char* url, const char* username_from_url,
                             unsigned allowed, void* payload) {
  const std::optional<std::string> user =
      username_from_url ? std::optional<std::string>(username_from_url) : std::nullopt;
  logger()->debug("Credentials callback invoked for URL: {}, Username: {}, Allowed Types: {}",
                  redact_decoded_url(url, user), text::debug_optional(redact_user(url, user)),
                  credential_kinds_form(allowed));
  // A repeated request is refused before any branch runs, so nothing is offered twice in one
  // operation.
  if (!static_cast<CredentialRequests*>(payload)->first(allowed)) return no_credential(allowed);

  if (allowed & GIT_CREDENTIAL_SSH_KEY) {
    if (git_credential* credential = ssh_credential(url, username_from_url)) {
      *out = credential;
      return 0;
    }
  }
  // Plaintext is answered with libgit2's default credential. For example, SSH_KEY |
  // USER_PASS_PLAINTEXT with no user and no key file reaches this branch after ssh_credential
  // returns null.
  if (allowed & GIT_CREDENTIAL_USERPASS_PLAINTEXT) {
    logger()->debug(
        "USER_PASS_PLAINTEXT allowed, letting git credential helper handle it via "
        "git_credential_default_new");
    return git_credential_default_new(out);
  }
  if (allowed & GIT_CREDENTIAL_DEFAULT) {
    logger()->debug("DEFAULT credentials allowed, letting libgit2 handle it.");
    return git_credential_default_new(out);
  }
  return no_credential(allowed);
}

git_remote_callbacks credential_callbacks(CredentialRequests& requests) {
  git_remote_callbacks callbacks;
  git_remote_init_callbacks(&callbacks, GIT_REMOTE_CALLBACKS_VERSION);
  callbacks.credentials = git_credentials_callback;
  // The payload is a raw pointer, so requests must outlive every remote call that uses these
  // callbacks.
  callbacks.payload = &requests;
  return callbacks;
}

}  // namespace vc::docs_repos
