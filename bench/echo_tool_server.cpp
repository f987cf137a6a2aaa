// A minimal tool server: answers "initialize", and answers every "tools/call"
// with its "text" argument as one text item. Reads and writes like line_echo.
#include <nlohmann/json.hpp>

#include <cstdio>
#include <iostream>
#include <string>

int main() {
  std::ios::sync_with_stdio(false);
  using Json = nlohmann::json;
  std::string line;
  while (std::getline(std::cin, line)) {
    const Json request = Json::parse(line, nullptr, false);
    if (!request.is_object() || !request.contains("id")) continue;
    Json result = Json::object();
    if (request.value("method", "") == "initialize") {
      result = {{"protocolVersion", "2024-11-05"}, {"capabilities", {{"tools", Json::object()}}},
                {"serverInfo", {{"name", "echo"}, {"version", "1"}}}};
    } else {
      const Json text = request["params"]["arguments"].value("text", "");
      result = {{"content", Json::array({{{"type", "text"}, {"text", text}}})}};
    }
    const std::string reply = Json{{"jsonrpc", "2.0"}, {"id", request["id"]}, {"result", result}}.dump() + "\n";
    std::fwrite(reply.data(), 1, reply.size(), stdout);
    std::fflush(stdout);
  }
}
