// A minimal tool server: answers "initialize", and answers every other
// request with the "text" argument it carries as one text item. It reads the
// two fields by position instead of parsing, so that it costs about what the
// floor's line echo costs and the figure shows the client's own work.
#include <cstdio>
#include <iostream>
#include <string>

namespace {

// The text of the first `"key":` member after `from`, up to the next comma or
// brace (a number) or closing quote (a string, quotes kept).
std::string member(const std::string& line, const std::string& key) {
  const std::string tag = "\"" + key + "\":";
  const auto start = line.find(tag);
  if (start == std::string::npos) return "null";
  const auto value = start + tag.size();
  if (line[value] == '"') return line.substr(value, line.find('"', value + 1) - value + 1);
  return line.substr(value, line.find_first_of(",}", value) - value);
}

}  // namespace

int main() {
  std::ios::sync_with_stdio(false);
  std::string line;
  while (std::getline(std::cin, line)) {
    const std::string id = member(line, "id");
    if (id == "null") continue;
    std::string reply;
    if (line.find("\"method\":\"initialize\"") != std::string::npos) {
      reply = R"({"id":)" + id +
              R"(,"jsonrpc":"2.0","result":{"capabilities":{"tools":{}},"protocolVersion":"2024-11-05",)"
              R"("serverInfo":{"name":"echo","version":"1"}}})";
    } else {
      reply = R"({"id":)" + id + R"(,"jsonrpc":"2.0","result":{"content":[{"text":)" + member(line, "text") +
              R"(,"type":"text"}]}})";
    }
    reply += '\n';
    std::fwrite(reply.data(), 1, reply.size(), stdout);
    std::fflush(stdout);
  }
}
