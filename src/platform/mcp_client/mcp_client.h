// A Model Context Protocol client that talks to a tool server running as a
// child process, with newline-delimited JSON-RPC 2.0 over the child's standard
// input and output.
//
//   auto spawn = StdioTransport::spawn({"/usr/bin/node", {"server.js"}});
//   auto transport = co_await std::move(spawn);
//   if (!transport) return transport.error().text();
//   auto client = co_await McpClient::start(std::move(*transport), init_params,
//                                           std::make_shared<ClientHandler>());
//   auto tools = co_await (*client)->list_tools();
//   co_await (*client)->shutdown();
//
// Our request ids and the server's request ids are separate sequences that may
// overlap: a message is routed by its direction (request or response), never by
// its id alone. Lines that are not JSON, and responses to ids we never sent,
// are dropped without ending the session; bytes that are not UTF-8 inside a
// line are read as U+FFFD.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result/result.h"

namespace vc::mcp_client {

using Json = nlohmann::json;

struct McpError {
  enum class Kind {
    Spawn,     // the server process could not be started
    Closed,    // the connection to the server is gone (exit, closed pipe, shut down)
    Timeout,   // no response within the request time-out
    Server,    // the server answered with a JSON-RPC error
    Protocol,  // the server's answer does not have the expected shape
  };
  Kind kind;
  std::string detail;

  std::string text() const;
};

// The JSON-RPC error the client sends back for a server request it refuses.
struct RpcError {
  int code;
  std::string message;
};

// What the client does with messages the server sends on its own. The
// defaults are the standard behaviour: answer "ping", refuse everything else,
// ignore notifications.
class ClientHandler {
 public:
  virtual ~ClientHandler() = default;
  virtual Result<Json, RpcError> on_request(std::string_view method, const Json& params);
  virtual void on_notification(std::string_view method, const Json& params);
  // The session with the server process failed without being shut down.
  virtual void on_process_error(std::string_view text);
};

struct StdioServer {
  std::string command;  // a path, or a name looked up on PATH
  std::vector<std::string> args;
  std::chrono::milliseconds request_timeout{60000};
  // For the answer to "initialize", which may also wait for an interpreter's
  // start.
  std::chrono::milliseconds handshake_timeout{60000};
};

class Session;

// A started child process with piped standard input, output and error.
class StdioTransport {
 public:
  static boost::asio::awaitable<Result<StdioTransport, McpError>> spawn(StdioServer server);

  StdioTransport(StdioTransport&&) noexcept;
  StdioTransport& operator=(StdioTransport&&) noexcept;
  ~StdioTransport();

 private:
  friend class McpClient;
  explicit StdioTransport(std::shared_ptr<Session> session);
  std::shared_ptr<Session> session_;
};

struct ToolInfo {
  std::string name;
  std::optional<std::string> description;
  Json input_schema;  // always an object
};

struct Content {
  enum class Kind { Text, Image, Audio, Resource, ResourceLink, Other, Malformed };
  Kind kind;
  // Text: the text; ResourceLink: the linked resource's uri; Other: the
  // content's type name; Malformed: why the item cannot be read, as an error
  // text.
  std::string text;
  // ResourceLink: the resource's name, when the link gives one.
  std::optional<std::string> name = std::nullopt;
};

struct CallToolResult {
  std::vector<Content> content;
};

class McpClient {
 public:
  // Performs the initialize handshake with `initialize_params` and announces
  // "notifications/initialized". On failure the child is ended and reaped.
  static boost::asio::awaitable<Result<std::shared_ptr<McpClient>, McpError>> start(
      StdioTransport transport, Json initialize_params, std::shared_ptr<ClientHandler> handler);

  ~McpClient();
  McpClient(const McpClient&) = delete;
  McpClient& operator=(const McpClient&) = delete;

  // The first page of "tools/list".
  boost::asio::awaitable<Result<std::vector<ToolInfo>, McpError>> list_tools();

  // "tools/call"; `arguments`, when given, is a JSON object.
  boost::asio::awaitable<Result<CallToolResult, McpError>> call_tool(std::string name,
                                                                     std::optional<Json> arguments);

  // Fails the pending requests, closes the child's input, waits for it to
  // exit (killing it when it does not) and reaps it.
  boost::asio::awaitable<Result<void, McpError>> shutdown();

 private:
  explicit McpClient(std::shared_ptr<Session> session);
  std::shared_ptr<Session> session_;
};

}  // namespace vc::mcp_client
