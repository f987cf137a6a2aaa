#include "answer_bodies.h"

#include "page_protocol.h"

namespace vc::webview {

std::uint64_t AnswerBodies::page() {
  std::lock_guard lock(mutex_);
  return page_;
}

std::optional<std::string> AnswerBodies::reply_for(std::string answer_json, std::uint64_t page) {
  std::lock_guard lock(mutex_);
  if (page != page_) return std::nullopt;
  if (answer_json.size() < kAnswerBodyMinBytes) return answer_json;
  // As random as the page's key: a page cannot guess a token another call was given.
  std::string token = new_page_key();
  std::string reply = R"({"body":")" + token + R"("})";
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

void AnswerBodies::new_page() {
  std::lock_guard lock(mutex_);
  ++page_;
  bodies_.clear();
}

}  // namespace vc::webview
