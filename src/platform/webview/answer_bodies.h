// Answers too large for the script-message reply, held in memory until the
// page fetches each one, once, from the app scheme. A reply's text is made
// into a script value in the host and copied across to the page's process as
// one: for tens of MB that takes seconds, while a fetched body arrives as
// bytes that the page parses as any fetched text.
//
// A large list (every stored message, at start-up) is kept as parts of a
// few MB, each a list of consecutive elements, which the page fetches a few
// at a time and parses as they arrive. One body of 90 MB costs the page a
// single text as large, twice that once a character outside Latin-1 is in
// it, and one parse after the whole transfer; parts cost neither.
//
//   AnswerBodies bodies;
//   const auto page = bodies.page();  // when the call arrives
//   auto reply = bodies.reply_for(encode_answer(answer), page);
//   // *reply is the answer itself, {"body":"<token>"} for a large one or
//   // {"parts":["<token>",…]} for a large list; each token is fetched as
//   // app://localhost/answers/<token>:
//   auto body = bodies.take(token);  // the bytes once, then nothing
//   bodies.new_page();  // the page is replaced: nothing it asked for is kept
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vc::webview {

// The path under the app's origin at which bodies are fetched; no embedded
// asset lives there.
inline constexpr std::string_view kAnswerBodyPath = "/answers/";

// Below this size a reply goes through the script message: a fetch costs a
// round trip of its own, worth paying only for large answers.
inline constexpr std::size_t kAnswerBodyMinBytes = 64 * 1024;

// About the size of each part of a large list: small enough that the page
// never holds much of the answer as text, large enough that the fetches'
// own cost stays small.
inline constexpr std::size_t kAnswerPartBytes = 4 * 1024 * 1024;

// What one fetch is given: `pieces` in order, views into `answer` (the whole
// answer, shared by all of its parts) or into static text.
struct AnswerBody {
  std::shared_ptr<const std::string> answer;
  std::vector<std::string_view> pieces;
};

class AnswerBodies {
 public:
  // The page shown now, as a number that each new page makes larger.
  std::uint64_t page();

  // The reply to a call that `page` made: `answer_json` itself when it is
  // smaller than kAnswerBodyMinBytes; otherwise it is kept and the reply
  // names its token, or its parts' tokens when it is a successful answer
  // whose value is a list. Nothing when another page has come since: no
  // page is left to fetch it, and it would be held until the next one.
  std::optional<std::string> reply_for(std::string answer_json, std::uint64_t page);

  // The body kept under `token`, given out once and then forgotten; nothing
  // for a token never given or already taken.
  std::optional<AnswerBody> take(std::string_view token);

  // Another page replaces the one shown: the bodies it never fetched are
  // forgotten, and so are the answers still under way for it.
  void new_page();

 private:
  std::mutex mutex_;
  std::uint64_t page_ = 0;
  std::map<std::string, AnswerBody, std::less<>> bodies_;
};

}  // namespace vc::webview
