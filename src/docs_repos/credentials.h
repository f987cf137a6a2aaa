// Authentication without asking the user: an SSH agent, then the default key
// pair in ~/.ssh, then libgit2's default credential. Every remote operation
// of this module registers the callback with a fresh CredentialRequests.
//
//   CredentialRequests requests;
//   git_remote_callbacks callbacks = credential_callbacks(requests);
//   git_remote_connect(remote, GIT_DIRECTION_FETCH, &callbacks, nullptr, nullptr);
#pragma once

#include <git2.h>

#include <string>
#include <vector>

namespace vc::docs_repos {

inline constexpr const char* kNoCredentialMessage =
    "Authentication required, but no suitable credential method succeeded automatically "
    "(Agent/Default Key/Helper).";

// The kinds of credential one operation has already been asked for. libgit2
// asks again after the server refuses what was offered; since the answer to
// the same request would be the same credential, a repeat is refused instead
// of looping until the server gives up.
class CredentialRequests {
 public:
  // True the first time `allowed` is asked for; records it.
  bool first(unsigned allowed);

 private:
  std::vector<unsigned> seen_;
};

// libgit2's credentials callback; `payload` is the operation's CredentialRequests.
int git_credentials_callback(git_credential** out, const char* url, const char* username_from_url,
                             unsigned allowed, void* payload);

// Remote callbacks holding only the credentials callback.
git_remote_callbacks credential_callbacks(CredentialRequests& requests);

// CredentialType(SSH_KEY | DEFAULT)
std::string credential_kinds_form(unsigned allowed);

}  // namespace vc::docs_repos
