// URLs as log records and error texts show them: a password, and a user name
// that an HTTP URL carries without a password (the usual form of an access
// token), become "***". Records are read by more people than the user who
// typed the URL; the URL itself is kept as typed wherever git needs it, and a
// tool server's standard error may quote the URL it was started with.
//
//   log->info("Cloning repository {} from {}", id, redact_credentials(url));
//   // https://user:***@example.com/docs.git
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vc::text {

// `text` with the credentials of every "scheme://" URL in it masked.
std::string redact_credentials(std::string_view text);

// The URL libgit2 hands the credentials callback, with `user` the user name
// it took from it. libgit2 has decoded that URL's user information, so a
// password may now hold "/", "?", "#", quotes or spaces: it is masked up to
// the URL's last "@", which may hide part of the path, but never less.
std::string redact_decoded_url(std::string_view url, const std::optional<std::string>& user);

// The user name libgit2 took from `url` (decoded, as above), masked when that
// URL's user name is a token by the rule above.
std::optional<std::string> redact_user(std::string_view url, const std::optional<std::string>& user);

}  // namespace vc::text
