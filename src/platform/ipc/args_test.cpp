/*
 * Drives every extract kind through one table. Each case builds a message for some_command from
 * JSON text, or from a three-byte bytes payload when the text is null. It then compares either the
 * result's JSON dump or the failure text. A separate test checks that a message and its copy share
 * one reply, so only the first answer reaches the callback.
 */
#include "args.h"

#include <gtest/gtest.h>

namespace vc::ipc {
namespace {

InvokeMessage message(const char* command, Payload payload) {
  // The reply discards answers, since extract never answers the message.
  return InvokeMessage(command, std::move(payload), "main", AppHandle{}, [](Answer) {});
}

struct ExtractCase {
  const char* name;
  const char* payload;  // JSON text; nullptr for a bytes payload
  const char* key;
  const char* kind;     // "string", "optional", "list", "any"
  const char* expected; // JSON of the value, or the failure text
  bool ok;
};

std::string run(const ExtractCase& c) {
  // Json::parse throws on malformed text; every payload in the table is valid JSON.
  Payload payload = c.payload ? Payload(Json::parse(c.payload)) : Payload(Bytes{1, 2, 3});
  auto m = message("some_command", std::move(payload));
  std::string kind = c.kind;
  // Success is shown as the JSON dump of the value, so "/a" compares as "\"/a\"" and an empty list
  // as "[]"; failure is shown as the bare text.
  auto render = [](auto result) -> std::string {
    if (!result) return result.error();
    return Json(*result).dump();
  };
  if (kind == "string") return render(extract<std::string>(m, c.key));
  if (kind == "list") return render(extract<std::vector<std::string>>(m, c.key));
  if (kind == "any") return render(extract<Json>(m, c.key));
  // Any kind not matched above ends here, "optional" included.
  auto optional = extract<std::optional<std::string>>(m, c.key);
  if (!optional) return optional.error();
  // "none" stands for an absent or null value, which keeps it apart from both a string result and
  // a failure text.
  return *optional ? Json(**optional).dump() : "none";
}

// The expected failure texts embed nlohmann's exception messages, so they follow that library's
// wording.
const ExtractCase kCases[] = {
    {"required present", R"({"pathStr":"/a"})", "pathStr", "string", R"("/a")", true},
    {"required missing", R"({})", "pathStr", "string",
     "invalid args `pathStr` for command `some_command`: command some_command missing required key pathStr",
     false},
    {"wrong letter case of key counts as missing", R"({"pathstr":"/a"})", "pathStr", "string",
     "invalid args `pathStr` for command `some_command`: command some_command missing required key pathStr",
     false},
    {"required null", R"({"url":null})", "url", "string",
     "invalid args `url` for command `some_command`: [json.exception.type_error.302] type must be "
     "string, but is null",
     false},
    {"optional absent", R"({})", "dir", "optional", "none", true},
    {"optional null", R"({"dir":null})", "dir", "optional", "none", true},
    {"optional number", R"({"dir":5})", "dir", "optional",
     "invalid args `dir` for command `some_command`: [json.exception.type_error.302] type must be "
     "string, but is number",
     false},
    {"list empty", R"({"args":[]})", "args", "list", "[]", true},
    {"list null", R"({"args":null})", "args", "list",
     "invalid args `args` for command `some_command`: [json.exception.type_error.302] type must be "
     "array, but is null",
     false},
    {"list of non-strings", R"({"args":[1]})", "args", "list",
     "invalid args `args` for command `some_command`: [json.exception.type_error.302] type must be "
     "string, but is number",
     false},
    {"any null passes", R"({"arguments":null})", "arguments", "any", "null", true},
    {"any missing", R"({})", "arguments", "any",
     "invalid args `arguments` for command `some_command`: command some_command missing required key "
     "arguments",
     false},
    {"payload not an object", R"([1,2])", "id", "string",
     "invalid args `id` for command `some_command`: command some_command missing required key id",
     false},
    {"bytes payload", nullptr, "id", "string",
     "invalid args `id` for command `some_command`: command some_command expected a value for key id "
     "but the IPC call used a bytes payload",
     false},
};

TEST(Extract, Cases) {
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(run(c), c.expected);
  }
}

TEST(InvokeMessage, AnswersOnlyOnce) {
  int answers = 0;
  InvokeMessage m("x", Json::object(), "main", AppHandle{}, [&](Answer) { ++answers; });
  // The copy shares the original's reply state, and its atomic sent flag turns the second answer
  // into a no-op.
  InvokeMessage copy = m;
  m.answer(Answer::success(1));
  copy.answer(Answer::failure_text("late"));
  EXPECT_EQ(answers, 1);
}

}  // namespace
}  // namespace vc::ipc
