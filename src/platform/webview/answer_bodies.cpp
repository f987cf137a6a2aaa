#include "answer_bodies.h"

#include "json_array_runs.h"
#include "page_protocol.h"

namespace vc::webview {
namespace {

// The parts of a successful answer whose value is a list of more than one
// part's size; nothing for any other answer.
std::optional<std::vector<std::string_view>> list_parts(const std::string& answer) {
  std::string_view text = answer;
  if (!text.starts_with(kValueAnswerHead) || !text.ends_with(kAnswerTail)) return std::nullopt;
  text = text.substr(kValueAnswerHead.size(), text.size() - kValueAnswerHead.size() - kAnswerTail.size());
  if (!text.starts_with('[')) return std::nullopt;
  auto runs = element_runs(text, kAnswerPartBytes);
  if (!runs || runs->size() < 2) return std::nullopt;
  return runs;
}

}  // namespace

std::uint64_t AnswerBodies::page() {
  std::lock_guard lock(mutex_);
  return page_;
}

std::optional<std::string> AnswerBodies::reply_for(std::string answer_json, std::uint64_t page) {
  if (answer_json.size() < kAnswerBodyMinBytes) {
    std::lock_guard lock(mutex_);
    if (page != page_) return std::nullopt;
    return answer_json;
  }
  auto answer = std::make_shared<const std::string>(std::move(answer_json));
  // Read outside the lock: a 90 MB list takes some ms, which other calls'
  // answers need not wait for.
  auto parts = list_parts(*answer);
  std::lock_guard lock(mutex_);
  if (page != page_) return std::nullopt;
  // As random as the page's key: a page cannot guess a token another call was given.
  if (!parts) {
    std::string token = new_page_key();
    std::string reply = R"({"body":")" + token + R"("})";
    bodies_.insert_or_assign(std::move(token), AnswerBody{answer, {*answer}});
    return reply;
  }
  std::string reply = R"({"parts":[)";
  for (std::string_view part : *parts) {
    std::string token = new_page_key();
    if (reply.back() != '[') reply += ',';
    reply += '"' + token + '"';
    bodies_.insert_or_assign(std::move(token), AnswerBody{answer, {"[", part, "]"}});
  }
  reply += "]}";
  return reply;
}

std::optional<AnswerBody> AnswerBodies::take(std::string_view token) {
  std::lock_guard lock(mutex_);
  auto found = bodies_.find(token);
  if (found == bodies_.end()) return std::nullopt;
  AnswerBody body = std::move(found->second);
  bodies_.erase(found);
  return body;
}

void AnswerBodies::new_page() {
  std::lock_guard lock(mutex_);
  ++page_;
  bodies_.clear();
}

}  // namespace vc::webview
