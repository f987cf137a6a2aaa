#include "mcp_client.h"

#include <fmt/format.h>

#include <cstdio>

#include "session.h"

namespace vc::mcp_client {
namespace {

constexpr int kMethodNotFound = -32601;

McpError malformed(std::string_view method, std::string_view what) {
  return {McpError::Kind::Protocol, fmt::format("malformed '{}' result: {}", method, what)};
}

Result<ToolInfo, McpError> parse_tool(const Json& tool) {
  if (!tool.is_object()) return fail(malformed("tools/list", "a tool is not an object"));
  const auto name = tool.find("name");
  if (name == tool.end() || !name->is_string()) return fail(malformed("tools/list", "a tool has no name"));
  const auto schema = tool.find("inputSchema");
  if (schema == tool.end() || !schema->is_object()) {
    return fail(malformed("tools/list", fmt::format("tool '{}' has no input schema",
                                                    name->get<std::string>())));
  }
  ToolInfo info{name->get<std::string>(), std::nullopt, *schema};
  if (auto description = tool.find("description");
      description != tool.end() && description->is_string()) {
    info.description = description->get<std::string>();
  }
  return info;
}

Result<Content, McpError> parse_content(const Json& item) {
  if (!item.is_object() || !item.contains("type") || !item["type"].is_string()) {
    return fail(malformed("tools/call", "a content item has no type"));
  }
  const std::string type = item["type"];
  if (type == "text") {
    const auto text = item.find("text");
    if (text == item.end() || !text->is_string()) {
      return fail(malformed("tools/call", "a text item has no text"));
    }
    return Content{Content::Kind::Text, text->get<std::string>()};
  }
  if (type == "image") return Content{Content::Kind::Image, {}};
  if (type == "resource") return Content{Content::Kind::Resource, {}};
  return Content{Content::Kind::Other, type};
}

}  // namespace

std::string McpError::text() const {
  switch (kind) {
    case Kind::Spawn: return fmt::format("Failed to start the server process {}", detail);
    case Kind::Closed: return fmt::format("Connection closed: {}", detail);
    case Kind::Timeout: return fmt::format("Request timed out: {}", detail);
    case Kind::Server: return fmt::format("Server error {}", detail);
    case Kind::Protocol: return fmt::format("Protocol error: {}", detail);
  }
  return detail;
}

Result<Json, RpcError> ClientHandler::on_request(std::string_view method, const Json&) {
  if (method == "ping") return Json::object();
  if (method == "sampling/createMessage" || method == "roots/list") {
    return fail(RpcError{kMethodNotFound, fmt::format("No handler is implemented for '{}'.", method)});
  }
  return fail(RpcError{kMethodNotFound, "No handler is implemented for custom requests."});
}

void ClientHandler::on_notification(std::string_view, const Json&) {}

void ClientHandler::on_process_error(std::string_view text) {
  std::fputs(fmt::format("Process error: {}\n", text).c_str(), stderr);
}

Result<StdioTransport, McpError> StdioTransport::spawn(StdioServer server) {
  auto session = Session::spawn(std::move(server));
  if (!session) return fail(std::move(session).error());
  return StdioTransport(std::move(*session));
}

StdioTransport::StdioTransport(std::shared_ptr<Session> session) : session_(std::move(session)) {}
StdioTransport::StdioTransport(StdioTransport&&) noexcept = default;
StdioTransport& StdioTransport::operator=(StdioTransport&&) noexcept = default;
StdioTransport::~StdioTransport() = default;

McpClient::McpClient(std::shared_ptr<Session> session) : session_(std::move(session)) {}

McpClient::~McpClient() { session_->abandon(); }

boost::asio::awaitable<Result<std::shared_ptr<McpClient>, McpError>> McpClient::start(
    StdioTransport transport, Json initialize_params, std::shared_ptr<ClientHandler> handler) {
  auto session = std::move(transport.session_);
  session->run(std::move(handler));
  std::shared_ptr<McpClient> client(new McpClient(session));
  auto initialized = co_await session->request("initialize", std::move(initialize_params));
  if (!initialized) {
    // The failure is reported only once the child is ended and reaped, so a
    // failed start leaves no process behind.
    (void)co_await session->shutdown();
    co_return fail(std::move(initialized).error());
  }
  session->notify("notifications/initialized");
  co_return client;
}

boost::asio::awaitable<Result<std::vector<ToolInfo>, McpError>> McpClient::list_tools() {
  auto result = co_await session_->request("tools/list", std::nullopt);
  if (!result) co_return fail(std::move(result).error());
  const auto tools = result->find("tools");
  if (!result->is_object() || tools == result->end() || !tools->is_array()) {
    co_return fail(malformed("tools/list", "no tool list"));
  }
  std::vector<ToolInfo> infos;
  for (const Json& tool : *tools) {
    auto info = parse_tool(tool);
    if (!info) co_return fail(std::move(info).error());
    infos.push_back(std::move(*info));
  }
  co_return infos;
}

boost::asio::awaitable<Result<CallToolResult, McpError>> McpClient::call_tool(
    std::string name, std::optional<Json> arguments) {
  Json params = {{"name", std::move(name)}};
  if (arguments) params["arguments"] = std::move(*arguments);
  auto result = co_await session_->request("tools/call", std::move(params));
  if (!result) co_return fail(std::move(result).error());
  const auto content = result->find("content");
  if (!result->is_object() || content == result->end() || !content->is_array()) {
    co_return fail(malformed("tools/call", "no content list"));
  }
  CallToolResult call;
  for (const Json& item : *content) {
    auto parsed = parse_content(item);
    if (!parsed) co_return fail(std::move(parsed).error());
    call.content.push_back(std::move(*parsed));
  }
  co_return call;
}

boost::asio::awaitable<Result<void, McpError>> McpClient::shutdown() { return session_->shutdown(); }

}  // namespace vc::mcp_client
