// What the host and its extension inside the engine's web process agree on.
// A large answer does not fit the script-message reply, whose text the
// engine sends across in 8 KiB messages of shared memory each (tens of
// thousands for the start-up load of a long history); the host writes it
// into a sealed memory file instead and hands the file to the extension,
// which parses it into the page's main frame as it arrives and keeps it
// until the page takes it. A long list comes in parts ahead of its answer,
// each parsed while the host reads the next.
//
//   host:      send kAnswerPartMessage {token} with a part's file, any number
//              of times, then kAnswerMessage {token} with the answer's file;
//              once that is held, reply to the call with
//              shared_answer_reply(token)
//   extension: the page's channel calls window.__VEMORA_TAKE_ANSWER__(token)
//              once and gets the answer, the parts' elements first in its list
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vc::webview {

// Below this size an answer goes through the script message as text: the
// hand-over costs a round trip to the web process of its own.
inline constexpr std::size_t kSharedAnswerMinBytes = 64 * 1024;

// The user messages that carry a shared answer and its parts: each has the
// token (a string) as its parameter and one descriptor, a memory file that
// holds JSON text and a final NUL: the answer's {"ok":…}, or a part's list.
// The extension replies to each with the same name when it holds it, with
// kAnswerRefusedMessage and the reason (a string) when not; an answer whose
// part could not be read is refused with that part's reason.
inline constexpr char kAnswerMessage[] = "vemora-answer";
inline constexpr char kAnswerPartMessage[] = "vemora-answer-part";
inline constexpr char kAnswerRefusedMessage[] = "vemora-answer-refused";

// Where the extension puts its take function for the channel's script, which
// removes it from the window before any of the page's own scripts run.
inline constexpr char kTakeAnswerProperty[] = "__VEMORA_TAKE_ANSWER__";

// The folder beside the executable that holds the extension, and only it:
// the engine loads every library in it.
inline constexpr char kPageExtensionFolder[] = "page-extension";

// The reply to a call whose answer was shared: {"shared":"<token>"}.
inline std::string shared_answer_reply(std::uint64_t token) {
  return R"({"shared":")" + std::to_string(token) + R"("})";
}

}  // namespace vc::webview
