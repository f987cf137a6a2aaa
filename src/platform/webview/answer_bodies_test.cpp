#include "answer_bodies.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <set>

namespace vc::webview {
namespace {

std::string token_of(const std::string& reply) { return nlohmann::json::parse(reply).at("body").get<std::string>(); }

TEST(AnswerBodies, SmallAnswersGoThroughTheReplyItself) {
  AnswerBodies bodies;
  for (std::size_t size : {std::size_t{0}, std::size_t{2}, kAnswerBodyMinBytes - 1}) {
    SCOPED_TRACE(size);
    std::string answer(size, 'x');
    EXPECT_EQ(bodies.reply_for(answer), answer);
  }
}

TEST(AnswerBodies, ALargeAnswerIsGivenOutOnceUnderItsToken) {
  AnswerBodies bodies;
  std::string answer = R"({"ok":true,"value":")" + std::string(kAnswerBodyMinBytes, 'x') + R"("})";
  std::string token = token_of(bodies.reply_for(answer));
  EXPECT_EQ(token.size(), 64u);
  EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(bodies.take(token), answer);
  EXPECT_EQ(bodies.take(token), std::nullopt) << "a token is good for one fetch";
}

TEST(AnswerBodies, RefusesTokensItNeverGave) {
  AnswerBodies bodies;
  std::string token = token_of(bodies.reply_for(std::string(kAnswerBodyMinBytes, 'x')));
  for (const std::string& guess : {std::string(), std::string("0"), token.substr(0, 63), token + "0",
                                   std::string("../index.html"), std::string(64, '0')}) {
    SCOPED_TRACE(guess);
    EXPECT_EQ(bodies.take(guess), std::nullopt);
  }
  EXPECT_TRUE(bodies.take(token)) << "failed guesses leave the body in place";
}

TEST(AnswerBodies, TokensDifferAndClearForgetsEveryBody) {
  AnswerBodies bodies;
  std::set<std::string> tokens;
  for (int i = 0; i < 100; ++i) tokens.insert(token_of(bodies.reply_for(std::string(kAnswerBodyMinBytes, 'x'))));
  EXPECT_EQ(tokens.size(), 100u);
  bodies.clear();
  for (const std::string& token : tokens) EXPECT_EQ(bodies.take(token), std::nullopt);
}

}  // namespace
}  // namespace vc::webview
