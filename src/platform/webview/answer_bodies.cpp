#include "answer_bodies.h"

#include "page_protocol.h"

namespace vc::webview {

std::string AnswerBodies::reply_for(std::string answer_json) {
  if (answer_json.size() < kAnswerBodyMinBytes) return answer_json;
  // As random as the page's key: a page cannot guess a token another call was given.
  std::string token = new_page_key();
  std::string reply = R"({"body":")" + token + R"("})";
  std::lock_guard lock(mutex_);
  bodies_.insert_or_assign(std::move(token), std::move(answer_json));
  return reply;
}

std::optional<std::string> AnswerBodies::take(std::string_view token) {
  std::lock_guard lock(mutex_);
  auto found = bodies_.find(token);
  if (found == bodies_.end()) return std::nullopt;
  std::string body = std::move(found->second);
  bodies_.erase(found);
  return body;
}

void AnswerBodies::clear() {
  std::lock_guard lock(mutex_);
  bodies_.clear();
}

}  // namespace vc::webview
