// Answers too large for the script-message reply, held in memory until the
// page fetches each one, once, from the app scheme. A reply's text is made
// into a script value in the host and copied across to the page's process as
// one: for tens of MB that takes seconds, while a fetched body arrives as
// bytes that the page parses as any fetched text.
//
//   AnswerBodies bodies;
//   const auto page = bodies.page();  // when the call arrives
//   auto reply = bodies.reply_for(encode_answer(answer), page);
//   // *reply is the answer itself, or {"body":"<token>"} for a large one,
//   // which the page fetches as app://localhost/answers/<token>:
//   auto body = bodies.take(token);  // the text once, then nothing
//   bodies.new_page();  // the page is replaced: nothing it asked for is kept
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace vc::webview {

// The path under the app's origin at which bodies are fetched; no embedded
// asset lives there.
inline constexpr std::string_view kAnswerBodyPath = "/answers/";

// Below this size a reply goes through the script message: a fetch costs a
// round trip of its own, worth paying only for large answers.
inline constexpr std::size_t kAnswerBodyMinBytes = 64 * 1024;

class AnswerBodies {
 public:
  // The page shown now, as a number that each new page makes larger.
  std::uint64_t page();

  // The reply to a call that `page` made: `answer_json` itself when it is
  // smaller than kAnswerBodyMinBytes; otherwise it is kept under a new token
  // and the reply names the token. Nothing when another page has come since:
  // no page is left to fetch it, and it would be held until the next one.
  std::optional<std::string> reply_for(std::string answer_json, std::uint64_t page);

  // The body kept under `token`, given out once and then forgotten; nothing
  // for a token never given or already taken.
  std::optional<std::string> take(std::string_view token);

  // Another page replaces the one shown: the bodies it never fetched are
  // forgotten, and so are the answers still under way for it.
  void new_page();

 private:
  std::mutex mutex_;
  std::uint64_t page_ = 0;
  std::map<std::string, std::string, std::less<>> bodies_;
};

}  // namespace vc::webview
