// Answers too large for the script-message reply, held in memory until the
// page fetches each one, once, from the app scheme. A reply's text is made
// into a script value in the host and copied across to the page's process as
// one: for tens of MB that takes seconds, while a fetched body arrives as
// bytes that the page parses as any fetched text.
//
//   AnswerBodies bodies;
//   std::string reply = bodies.reply_for(encode_answer(answer));
//   // reply is the answer itself, or {"body":"<token>"} for a large one,
//   // which the page fetches as app://localhost/answers/<token>:
//   auto body = bodies.take(token);  // the text once, then nothing
#pragma once

#include <cstddef>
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
  // `answer_json` itself when it is smaller than kAnswerBodyMinBytes;
  // otherwise it is kept under a new token and the reply names the token.
  std::string reply_for(std::string answer_json);

  // The body kept under `token`, given out once and then forgotten; nothing
  // for a token never given or already taken.
  std::optional<std::string> take(std::string_view token);

  // Forgets every kept body, for a page that went away before fetching them.
  void clear();

 private:
  std::mutex mutex_;
  std::map<std::string, std::string, std::less<>> bodies_;
};

}  // namespace vc::webview
