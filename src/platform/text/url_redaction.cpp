#include "url_redaction.h"

#include <algorithm>
#include <cctype>

namespace vc::text {
namespace {

constexpr std::string_view kMask = "***";

bool is_scheme_char(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
}

bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// The user-information part of one URL: text[begin, end) before its "@".
struct UserInfo {
  std::size_t begin = 0;
  std::size_t end = 0;
  std::string_view scheme;
  std::size_t next = 0;  // where to look for the next URL
};

// What ends a URL inside a longer text, and what else ends its authority.
constexpr const char* kUrlEnd = "\" \t\r\n";
constexpr const char* kAuthorityEnd = "/?#\" \t\r\n";

// "user:pa" before a "/": a colon that starts no port (digits alone), in an
// authority without "@" that is no bracketed IPv6 address.
bool looks_like_user_and_password(std::string_view authority) {
  if (authority.starts_with('[') || authority.find('@') != std::string_view::npos) return false;
  const std::size_t colon = authority.find(':');
  if (colon == std::string_view::npos) return false;
  const std::string_view port = authority.substr(colon + 1);
  return port.empty() ||
         std::any_of(port.begin(), port.end(), [](char c) { return !std::isdigit(static_cast<unsigned char>(c)); });
}

// The next URL from `from` on that holds user information, if any.
std::optional<UserInfo> next_user_info(std::string_view text, std::size_t from) {
  for (std::size_t sep = text.find("://", from); sep != std::string_view::npos;
       sep = text.find("://", sep + 3)) {
    std::size_t scheme_begin = sep;
    while (scheme_begin > from && is_scheme_char(text[scheme_begin - 1])) --scheme_begin;
    const std::size_t authority = sep + 3;
    // A quote may end a URL quoted in a longer text, but it is also allowed
    // in a password, so it does not end the authority: the "@" after it does.
    std::size_t end = text.find_first_of(kAuthorityEnd, authority);
    if (end == std::string_view::npos) end = text.size();
    // A pasted password may hold an unescaped "/", "?" or "#", which ends
    // the authority early: when what came before is no host and port, the
    // user information runs on to the URL's "@".
    if (looks_like_user_and_password(text.substr(authority, end - authority))) {
      end = text.find_first_of(kUrlEnd, authority);
      if (end == std::string_view::npos) end = text.size();
    }
    // The last "@" ends it: an unescaped "@" in a password still stays hidden.
    const std::size_t at = text.substr(authority, end - authority).rfind('@');
    if (at == std::string_view::npos) continue;
    return UserInfo{authority, authority + at, text.substr(scheme_begin, sep - scheme_begin),
                    authority + at};
  }
  return std::nullopt;
}

bool user_alone_is_token(std::string_view scheme) {
  return iequals(scheme, "http") || iequals(scheme, "https");
}

// Where the user name libgit2 reported ends in its decoded `url`: right after
// "scheme://" and the name. None when the URL does not start that way.
struct DecodedUser {
  std::string_view scheme;
  std::size_t begin = 0;
  std::size_t end = 0;
};

std::optional<DecodedUser> decoded_user(std::string_view url, const std::optional<std::string>& user) {
  if (!user) return std::nullopt;
  const std::size_t sep = url.find("://");
  if (sep == std::string_view::npos) return std::nullopt;
  const std::size_t begin = sep + 3;
  if (url.substr(begin, user->size()) != *user) return std::nullopt;
  const std::size_t end = begin + user->size();
  if (end >= url.size() || (url[end] != ':' && url[end] != '@')) return std::nullopt;
  return DecodedUser{url.substr(0, sep), begin, end};
}

}  // namespace

std::string redact_credentials(std::string_view text) {
  std::string out;
  std::size_t copied = 0;
  for (auto info = next_user_info(text, 0); info; info = next_user_info(text, info->next)) {
    const std::string_view user_info = text.substr(info->begin, info->end - info->begin);
    out += text.substr(copied, info->begin - copied);
    if (const std::size_t colon = user_info.find(':'); colon != std::string_view::npos) {
      out += user_info.substr(0, colon + 1);
      out += kMask;
    } else {
      out += user_alone_is_token(info->scheme) ? kMask : user_info;
    }
    copied = info->end;
  }
  out += text.substr(copied);
  return out;
}

std::string redact_decoded_url(std::string_view url, const std::optional<std::string>& user) {
  const auto found = decoded_user(url, user);
  if (!found) return redact_credentials(url);
  std::string out(url.substr(0, found->begin));
  if (url[found->end] == ':') {
    const std::size_t at = url.rfind('@');
    if (at == std::string_view::npos || at <= found->end) return redact_credentials(url);
    out += url.substr(found->begin, found->end + 1 - found->begin);
    out += kMask;
    out += url.substr(at);
    return out;
  }
  out += user_alone_is_token(found->scheme) ? kMask : url.substr(found->begin, found->end - found->begin);
  out += url.substr(found->end);
  return out;
}

std::optional<std::string> redact_user(std::string_view url, const std::optional<std::string>& user) {
  const auto found = decoded_user(url, user);
  const bool token = found && url[found->end] == '@' && user_alone_is_token(found->scheme);
  return token ? std::string(kMask) : user;
}

}  // namespace vc::text
