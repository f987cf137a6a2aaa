// One call of the page: a command name, its payload, the calling window and a
// way to answer it exactly once, from any thread.
#pragma once

#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/paths/paths.h"

namespace vc::ipc {

using Json = nlohmann::json;
using Bytes = std::vector<std::uint8_t>;
using Payload = std::variant<Json, Bytes>;

// JSON text of `value` in which bytes that are not UTF-8 (file names, texts
// from databases or remote servers) are replaced: strict encoding would throw
// instead, and the page's call would never settle.
template <class J>
std::string dump_lenient(const J& value) {
  return value.dump(-1, ' ', false, J::error_handler_t::replace);
}

// Success carries the serialised result; failure carries a serialised JSON
// value (for our commands always a string).
struct Answer {
  bool ok = true;
  std::string json = "null";

  static Answer success(const Json& value) { return {true, dump_lenient(value)}; }
  static Answer failure(const Json& value) { return {false, dump_lenient(value)}; }
  static Answer failure_text(const std::string& text) { return failure(Json(text)); }
};

// What a command may reach of the running application.
struct AppHandle {
  std::shared_ptr<const paths::AppDirs> dirs;
};

class InvokeMessage {
 public:
  using Reply = std::function<void(Answer)>;
  // Takes the JSON text of a list: elements of a successful answer whose
  // value is a list, handed on ahead of the answer so that the page can read
  // them while the rest is made. The answer's value is then the elements of
  // every part, in order, followed by those of its own list; an answer that
  // fails after parts fails the call all the same. Called on the answering
  // thread, and done with the text when it returns.
  using ListPart = std::function<void(std::string_view list_json)>;

  InvokeMessage(std::string command, Payload payload, std::string window_label, AppHandle app,
                Reply reply, ListPart list_part = {})
      : command_(std::move(command)),
        payload_(std::move(payload)),
        window_label_(std::move(window_label)),
        app_(std::move(app)),
        reply_(std::make_shared<ReplyOnce>(std::move(reply), std::move(list_part))) {}

  const std::string& command() const { return command_; }
  const Payload& payload() const { return payload_; }
  const std::string& window_label() const { return window_label_; }
  const AppHandle& app() const { return app_; }

  // Later answers after the first are dropped.
  void answer(Answer answer) const { reply_->send(std::move(answer)); }

  // Where a list answer's parts go, for work that may make a long list;
  // nothing when the caller takes the answer whole. Parts given once the
  // call is answered are dropped.
  ListPart list_parts() const {
    if (!reply_->list_part) return {};
    return [once = reply_](std::string_view list_json) {
      if (!once->sent) once->list_part(list_json);
    };
  }

 private:
  struct ReplyOnce {
    ReplyOnce(Reply reply, ListPart list_part) : reply(std::move(reply)), list_part(std::move(list_part)) {}
    void send(Answer answer) {
      if (!sent.exchange(true) && reply) reply(std::move(answer));
    }
    Reply reply;
    ListPart list_part;
    std::atomic<bool> sent{false};
  };

  std::string command_;
  Payload payload_;
  std::string window_label_;
  AppHandle app_;
  std::shared_ptr<ReplyOnce> reply_;
};

}  // namespace vc::ipc
