#include "mcp_client.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>

#include "session.h"

namespace vc::mcp_client {
namespace {

constexpr int kMethodNotFound = -32601;

McpError malformed(std::string_view method, std::string_view what) {
  return {McpError::Kind::Protocol, fmt::format("malformed '{}' result: {}", method, what)};
}

// A member that may be left out; null counts as left out.
const Json* optional_member(const Json& object, const char* key) {
  const auto found = object.find(key);
  return found == object.end() || found->is_null() ? nullptr : &*found;
}

// Why `schema` is not a tool's input schema, or nothing when it is one.
std::optional<std::string> schema_fault(const Json& schema) {
  if (!schema.is_object()) return "has no input schema";
  const auto type = schema.find("type");
  if (type == schema.end() || !type->is_string()) return "has an input schema without a type";
  if (const Json* properties = optional_member(schema, "properties"); properties && !properties->is_object()) {
    return "has input schema properties that are not an object";
  }
  if (const Json* required = optional_member(schema, "required")) {
    const bool names = required->is_array() &&
                       std::all_of(required->begin(), required->end(), [](const Json& n) { return n.is_string(); });
    if (!names) return "has a required list that is not a list of names";
  }
  return std::nullopt;
}

Result<ToolInfo, McpError> parse_tool(const Json& tool) {
  if (!tool.is_object()) return fail(malformed("tools/list", "a tool is not an object"));
  const auto name = tool.find("name");
  if (name == tool.end() || !name->is_string()) return fail(malformed("tools/list", "a tool has no name"));
  const std::string tool_name = name->get<std::string>();
  const auto faulty = [&](std::string_view what) {
    return fail(malformed("tools/list", fmt::format("tool '{}' {}", tool_name, what)));
  };
  const auto schema = tool.find("inputSchema");
  if (schema == tool.end()) return faulty("has no input schema");
  if (auto fault = schema_fault(*schema)) return faulty(*fault);
  ToolInfo info{tool_name, std::nullopt, *schema};
  if (const Json* description = optional_member(tool, "description")) {
    if (!description->is_string()) return faulty("has a description that is not text");
    info.description = description->get<std::string>();
  }
  return info;
}

// An item that cannot be read is kept as such: whether that fails the call
// is for the caller to say.
Content parse_content(const Json& item) {
  const auto unreadable = [](std::string_view what) {
    return Content{Content::Kind::Malformed, malformed("tools/call", what).text()};
  };
  if (!item.is_object() || !item.contains("type") || !item["type"].is_string()) {
    return unreadable("a content item has no type");
  }
  const std::string type = item["type"];
  if (type == "text") {
    const auto text = item.find("text");
    if (text == item.end() || !text->is_string()) return unreadable("a text item has no text");
    return Content{Content::Kind::Text, text->get<std::string>()};
  }
  if (type == "image") return Content{Content::Kind::Image, {}};
  if (type == "audio") return Content{Content::Kind::Audio, {}};
  if (type == "resource") return Content{Content::Kind::Resource, {}};
  if (type == "resource_link") {
    const auto uri = item.find("uri");
    if (uri == item.end() || !uri->is_string()) return unreadable("a resource link has no uri");
    Content link{Content::Kind::ResourceLink, uri->get<std::string>()};
    if (const Json* name = optional_member(item, "name"); name && name->is_string()) link.name = name->get<std::string>();
    return link;
  }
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

boost::asio::awaitable<Result<StdioTransport, McpError>> StdioTransport::spawn(StdioServer server) {
  auto start = Session::spawn(std::move(server));
  auto session = co_await std::move(start);
  if (!session) co_return fail(std::move(session).error());
  StdioTransport transport(std::move(*session));
  co_return transport;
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
  auto initialized = co_await session->initialize(std::move(initialize_params));
  if (!initialized) {
    // The failure is reported only once the child is ended and reaped, so a
    // failed start leaves no process behind.
    (void)co_await session->shutdown();
    auto why = session->start_failure(std::move(initialized).error());
    McpError failure = co_await std::move(why);
    co_return fail(std::move(failure));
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
  for (const Json& item : *content) call.content.push_back(parse_content(item));
  co_return call;
}

boost::asio::awaitable<Result<void, McpError>> McpClient::shutdown() { return session_->shutdown(); }

}  // namespace vc::mcp_client
