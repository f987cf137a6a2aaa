#include "answer_bodies.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <set>

namespace vc::webview {
namespace {

std::string token_of(const std::optional<std::string>& reply) {
  return nlohmann::json::parse(reply.value()).at("body").get<std::string>();
}

// Bodies, and a large answer for the calls of the page shown now.
class AnswerBodiesTest : public ::testing::Test {
 protected:
  std::optional<std::string> reply(const std::string& answer) { return bodies.reply_for(answer, bodies.page()); }

  AnswerBodies bodies;
  const std::string large = R"({"ok":true,"value":")" + std::string(kAnswerBodyMinBytes, 'x') + R"("})";
};

TEST_F(AnswerBodiesTest, SmallAnswersGoThroughTheReplyItself) {
  for (std::size_t size : {std::size_t{0}, std::size_t{2}, kAnswerBodyMinBytes - 1}) {
    SCOPED_TRACE(size);
    std::string answer(size, 'x');
    EXPECT_EQ(reply(answer), answer);
  }
}

TEST_F(AnswerBodiesTest, ALargeAnswerIsGivenOutOnceUnderItsToken) {
  std::string token = token_of(reply(large));
  EXPECT_EQ(token.size(), 64u);
  EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(bodies.take(token), large);
  EXPECT_EQ(bodies.take(token), std::nullopt) << "a token is good for one fetch";
}

TEST_F(AnswerBodiesTest, RefusesTokensItNeverGave) {
  std::string token = token_of(reply(large));
  for (const std::string& guess : {std::string(), std::string("0"), token.substr(0, 63), token + "0",
                                   std::string("../index.html"), std::string(64, '0')}) {
    SCOPED_TRACE(guess);
    EXPECT_EQ(bodies.take(guess), std::nullopt);
  }
  EXPECT_TRUE(bodies.take(token)) << "failed guesses leave the body in place";
}

TEST_F(AnswerBodiesTest, TokensDifferAndANewPageForgetsEveryBody) {
  std::set<std::string> tokens;
  for (int i = 0; i < 100; ++i) tokens.insert(token_of(reply(large)));
  EXPECT_EQ(tokens.size(), 100u);
  bodies.new_page();
  for (const std::string& token : tokens) EXPECT_EQ(bodies.take(token), std::nullopt);
}

// A call made before the page was replaced is answered after it: the new
// page never fetches that answer, so it must not be held.
TEST_F(AnswerBodiesTest, AnswersToAnEarlierPageAreDropped) {
  const std::uint64_t earlier = bodies.page();
  bodies.new_page();
  EXPECT_NE(bodies.page(), earlier);
  EXPECT_EQ(bodies.reply_for(large, earlier), std::nullopt);
  EXPECT_EQ(bodies.reply_for("true", earlier), std::nullopt);
  std::string token = token_of(reply(large));
  EXPECT_EQ(bodies.take(token), large) << "the new page's own answers are kept";
}

}  // namespace
}  // namespace vc::webview
