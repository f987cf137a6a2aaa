#include "answer_bodies.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <set>

namespace vc::webview {
namespace {

std::string token_of(const std::optional<std::string>& reply) {
  return nlohmann::json::parse(reply.value()).at("body").get<std::string>();
}

// The bytes a fetch of the body is given.
std::optional<std::string> text_of(const std::optional<AnswerBody>& body) {
  if (!body) return std::nullopt;
  std::string text;
  for (std::string_view piece : body->pieces) text += piece;
  return text;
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
  EXPECT_EQ(text_of(bodies.take(token)), large);
  EXPECT_EQ(text_of(bodies.take(token)), std::nullopt) << "a token is good for one fetch";
}

TEST_F(AnswerBodiesTest, RefusesTokensItNeverGave) {
  std::string token = token_of(reply(large));
  for (const std::string& guess : {std::string(), std::string("0"), token.substr(0, 63), token + "0",
                                   std::string("../index.html"), std::string(64, '0')}) {
    SCOPED_TRACE(guess);
    EXPECT_EQ(text_of(bodies.take(guess)), std::nullopt);
  }
  EXPECT_TRUE(bodies.take(token)) << "failed guesses leave the body in place";
}

TEST_F(AnswerBodiesTest, TokensDifferAndANewPageForgetsEveryBody) {
  std::set<std::string> tokens;
  for (int i = 0; i < 100; ++i) tokens.insert(token_of(reply(large)));
  EXPECT_EQ(tokens.size(), 100u);
  bodies.new_page();
  for (const std::string& token : tokens) EXPECT_EQ(text_of(bodies.take(token)), std::nullopt);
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
  EXPECT_EQ(text_of(bodies.take(token)), large) << "the new page's own answers are kept";
}

// A list of rows as a select answers it, `count` rows of about 1 KB with
// commas, quotes and brackets in their text.
std::string rows_answer(int count) {
  nlohmann::ordered_json rows = nlohmann::ordered_json::array();
  for (int i = 0; i < count; ++i)
    rows.push_back({{"id", i}, {"content", std::string(1000, 'x') + "\", \"],[{" + std::to_string(i)}, {"deleted_at", nullptr}});
  return R"({"ok":true,"value":)" + rows.dump() + "}";
}

// Every part is a list of its own, the parts in order hold every row once,
// each part is near the part size, and each token is good for one fetch.
TEST_F(AnswerBodiesTest, ALargeListIsKeptAsPartsOfConsecutiveRows) {
  const std::string answer = rows_answer(20000);
  auto parts = nlohmann::json::parse(reply(answer).value()).at("parts").get<std::vector<std::string>>();
  ASSERT_GE(parts.size(), answer.size() / kAnswerPartBytes);
  nlohmann::ordered_json joined = nlohmann::ordered_json::array();
  for (const std::string& token : parts) {
    auto text = text_of(bodies.take(token));
    ASSERT_TRUE(text) << token;
    EXPECT_LT(text->size(), kAnswerPartBytes + 2048);
    for (auto& row : nlohmann::ordered_json::parse(*text)) joined.push_back(row);
    EXPECT_EQ(text_of(bodies.take(token)), std::nullopt);
  }
  EXPECT_EQ(joined, nlohmann::ordered_json::parse(answer).at("value"));
}

// Whatever is not a successful list larger than a part goes as one body.
TEST_F(AnswerBodiesTest, OtherLargeAnswersAreOneBody) {
  const std::string big_text = std::string(kAnswerPartBytes, 'y');
  for (const std::string& answer : {R"({"ok":true,"value":")" + big_text + R"("})",
                                    R"({"ok":false,"error":[")" + big_text + R"(","z"]})",
                                    R"({"ok":true,"value":[")" + big_text + R"("]})", large}) {
    SCOPED_TRACE(answer.substr(0, 30));
    EXPECT_EQ(text_of(bodies.take(token_of(reply(answer)))), answer);
  }
}

TEST_F(AnswerBodiesTest, PartsOfAnAnswerToAnEarlierPageAreNotKept) {
  const std::uint64_t earlier = bodies.page();
  bodies.new_page();
  EXPECT_EQ(bodies.reply_for(rows_answer(10000), earlier), std::nullopt);
}

}  // namespace
}  // namespace vc::webview
