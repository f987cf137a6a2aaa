/*
 * Tests how the host reads page calls and what it writes back: the payload forms and refusals of
 * parse_page_call, its repair of unpaired surrogate escapes, the envelope from encode_answer, and
 * what endpoints_script writes for set and unset variables.
 */
#include "page_protocol.h"

#include <gtest/gtest.h>

#include <map>

namespace vc::webview {
namespace {

TEST(PageCall, ReadsArgumentsOrBytes) {
  auto call = parse_page_call(R"({"key":"k1","cmd":"plugin:sql|select","args":{"db":"sqlite:x.db","values":[1,true]}})", "k1");
  ASSERT_TRUE(call) << call.error();
  EXPECT_EQ(call->command, "plugin:sql|select");
  EXPECT_EQ(std::get<ipc::Json>(call->payload), ipc::Json::parse(R"({"db":"sqlite:x.db","values":[1,true]})"));

  // With "bytes" the payload is the Bytes alternative; 255 is the largest value octets accepts.
  auto bytes = parse_page_call(R"({"key":"k1","cmd":"upload","bytes":[0,1,255]})", "k1");
  ASSERT_TRUE(bytes) << bytes.error();
  EXPECT_EQ(std::get<ipc::Bytes>(bytes->payload), (ipc::Bytes{0, 1, 255}));

  // A call with neither "args" nor "bytes" gets an empty JSON object, not null.
  auto no_args = parse_page_call(R"({"key":"k1","cmd":"mcp_client_remove"})", "k1");
  ASSERT_TRUE(no_args);
  EXPECT_EQ(std::get<ipc::Json>(no_args->payload), ipc::Json::object());
}

TEST(PageCall, RefusesMalformedMessages) {
  // Each text fails a different check: not JSON, not an object, no cmd or a non-string one, or
  // bytes above 255, negative, fractional or not an array. The object cases carry the matching
  // key, so the key check is not what refuses them.
  for (const char* text : {"", "[]", "\"cmd\"", "{", R"({"key":"k","args":{}})", R"({"key":"k","cmd":3,"args":{}})",
                           R"({"key":"k","cmd":"x","bytes":[256]})", R"({"key":"k","cmd":"x","bytes":[-1]})",
                           R"({"key":"k","cmd":"x","bytes":[1.5]})", R"({"key":"k","cmd":"x","bytes":"abc"})"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(parse_page_call(text, "k"));
  }
}

// A frame posts to the same channel as the main frame but without its key.
TEST(PageCall, RefusesMessagesWithoutThePagesKey) {
  const std::string key = new_page_key();
  // Eight 32-bit words of eight hex digits each make 64 characters.
  EXPECT_EQ(key.size(), 64u);
  EXPECT_NE(key, new_page_key());
  // A missing, empty or non-string key gets kForeignFrameRefusal, and so does a key one character
  // short or one character long, because same_key compares lengths first.
  for (const std::string& text :
       {std::string(R"({"cmd":"plugin:fs|read_text_file","args":{"path":"/home/u/x"}})"),
        std::string(R"({"key":"","cmd":"x"})"), std::string(R"({"key":7,"cmd":"x"})"),
        R"({"key":")" + key.substr(0, 63) + R"(","cmd":"x"})",
        R"({"key":")" + key + R"(0","cmd":"x"})"}) {
    SCOPED_TRACE(text);
    auto call = parse_page_call(text, key);
    ASSERT_FALSE(call);
    EXPECT_EQ(call.error(), kForeignFrameRefusal);
  }
  EXPECT_TRUE(parse_page_call(R"({"key":")" + key + R"(","cmd":"x"})", key));
}

// The page's JSON text escapes every UTF-16 unit of a string, unpaired
// surrogates included; those have no UTF-8 form and arrive as U+FFFD.
TEST(PageCall, KeepsStringsWithUnpairedSurrogates) {
  struct Case {
    const char* escaped;
    const char* read;
  };
  const Case cases[] = {
      {R"(cut \ud83d)", "cut \xEF\xBF\xBD"},
      {R"(\ude00 then)", "\xEF\xBF\xBD then"},
      {R"(\uD83D\uD83D\uDE00)", "\xEF\xBF\xBD\xF0\x9F\x98\x80"},
      {R"(\ud83d\u0041)", "\xEF\xBF\xBD" "A"},
      {R"(\ud83d\ude00)", "\xF0\x9F\x98\x80"},
      {R"(\\ud83d)", R"(\ud83d)"},
      {R"(\\\ud83d)", "\\\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.escaped);
    auto call = parse_page_call(std::string(R"({"key":"k","cmd":"x","args":{"text":")") + c.escaped + R"("}})", "k");
    ASSERT_TRUE(call) << call.error();
    EXPECT_EQ(std::get<ipc::Json>(call->payload).at("text"), c.read);
  }
}

TEST(PageAnswer, WrapsValueOrError) {
  // The expected strings are the head, the answer's own JSON text and the closing brace. A null
  // value is spliced in as "null".
  EXPECT_EQ(encode_answer(ipc::Answer::success(nullptr)), R"({"ok":true,"value":null})");
  EXPECT_EQ(encode_answer(ipc::Answer::success(ipc::Json::parse(R"([{"a":1}])"))),
            R"({"ok":true,"value":[{"a":1}]})");
  EXPECT_EQ(encode_answer(ipc::Answer::failure_text("Command nope not found")),
            R"({"ok":false,"error":"Command nope not found"})");
}

TEST(EndpointsScript, CarriesOnlyTheSetVariablesEscaped) {
  std::map<std::string, std::string> env = {
      {"VEMORA_OPENAI_BASE_URL", "http://127.0.0.1:4010/v1"},
      {"VEMORA_MODELS_URL", "http://127.0.0.1:1/\"</script>\\"},
  };
  auto lookup = [&env](const char* name) -> std::optional<std::string> {
    auto it = env.find(name);
    if (it == env.end()) return std::nullopt;
    return it->second;
  };
  // Only the two set variables appear, keyed by page name and in key order. The dump escapes the
  // quote and the backslash but leaves "</script>" as it stands.
  EXPECT_EQ(endpoints_script(lookup),
            R"(window.__VEMORA_ENDPOINTS__ = {"modelsUrl":"http://127.0.0.1:1/\"</script>\\","openaiBaseUrl":"http://127.0.0.1:4010/v1"};)");
  // With no variable set the script still assigns an empty object.
  EXPECT_EQ(endpoints_script([](const char*) { return std::optional<std::string>(); }),
            "window.__VEMORA_ENDPOINTS__ = {};");
}

}  // namespace
}  // namespace vc::webview
