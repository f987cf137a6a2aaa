/*
 * Lists a registered server's tools and calls one of its tools, and turns the client's results
 * into the JSON the page gets. Both commands look the client up with get_mcp_client, which returns
 * a shared handle. The requests then run without the registry lock, and the client stays alive
 * even if it is removed meanwhile. Every failure is a string naming the client and, for calls, the
 * tool.
 */
#include "tools.h"

#include <fmt/format.h>

#include "registry.h"

namespace vc::mcp {
namespace {

using Json = nlohmann::json;
using mcp_client::Content;

std::string not_found(const std::string& client_id) {
  return fmt::format("MCP Client with ID '{}' not found.", client_id);
}

// The record the page receives; keys sort into the order it expects.
Json tool_record(const mcp_client::ToolInfo& tool) {
  Json schema = Json::object();
  const Json& given = tool.input_schema;
  // The client has checked the shape: `type` is text, `properties` an object
  // and `required` a list of names where given (null is not given).
  if (auto properties = given.find("properties"); properties != given.end() && !properties->is_null()) {
    // An empty properties object is still kept; only an absent or null one is left out.
    schema["properties"] = *properties;
  }
  // empty() is true for both null and [], so "required": [] and "required": null are both dropped.
  if (auto required = given.find("required"); required != given.end() && !required->empty()) {
    schema["required"] = *required;
  }
  // at() throws nlohmann's out_of_range if the schema has no "type".
  schema["type"] = given.at("type");
  Json record = {{"inputSchema", std::move(schema)}, {"name", tool.name}};
  if (tool.description) record["description"] = *tool.description;
  return record;
}

}  // namespace

boost::asio::awaitable<Result<Json, std::string>> mcp_client_list_tools(std::string client_id) {
  auto client = co_await get_mcp_client(client_id);
  // An unknown id fails before anything is printed.
  if (!client) co_return fail(not_found(client_id));
  print_line(stdout, fmt::format("Listing tools for MCP Client ID: '{}'", client_id));
  auto tools = co_await client->list_tools();
  if (!tools) {
    co_return fail(fmt::format("Failed to list tools for client '{}': {}", client_id, tools.error().text()));
  }
  print_line(stdout, fmt::format("Successfully listed {} tools for client '{}'", tools->size(), client_id));
  Json records = Json::array();
  // Records keep the order in which the server listed the tools.
  for (const auto& tool : *tools) records.push_back(tool_record(tool));
  co_return records;
}

boost::asio::awaitable<Result<Json, std::string>> mcp_client_call_tool(std::string server_id,
                                                                      std::string tool_name,
                                                                      Json arguments) {
  auto client = co_await get_mcp_client(server_id);
  if (!client) co_return fail(not_found(server_id));
  // This check comes after the lookup, so an unknown id reports not-found even when the arguments
  // are bad; for example, [1,2] or 5 fail here.
  if (!arguments.is_null() && !arguments.is_object()) {
    co_return fail(std::string("Arguments must be a JSON object or null."));
  }
  std::optional<Json> members;
  // A null argument becomes an empty optional, so no arguments object is passed at all.
  if (arguments.is_object()) members = std::move(arguments);
  auto result = co_await client->call_tool(tool_name, std::move(members));
  const auto failed = [&](const std::string& reason) {
    return fail(fmt::format("Failed to call tool '{}' on client '{}': {}", tool_name, server_id, reason));
  };
  if (!result) co_return failed(result.error().text());
  // An empty content list yields JSON null rather than a failure.
  if (result->content.empty()) co_return Json(nullptr);
  // Only the first item counts; the rest are dropped unread, readable or not.
  const Content& first = result->content.front();
  switch (first.kind) {
    case Content::Kind::Text: co_return Json(first.text);
    case Content::Kind::Image: co_return Json("Image content not supported");
    case Content::Kind::Audio: co_return Json("Audio content not supported");
    case Content::Kind::Resource: co_return Json("Embedded results not supported");
    case Content::Kind::ResourceLink:
      // A link with text "t" and name "n" becomes "t (n)"; a link without a name becomes just "t".
      co_return Json(first.name ? fmt::format("{} ({})", first.text, *first.name) : first.text);
    // For malformed content, the item's text is the failure reason.
    case Content::Kind::Malformed: co_return failed(first.text);
    case Content::Kind::Other: break;
  }
  // Other falls through to here, and its text is reported as the content type.
  co_return failed(fmt::format("unsupported content type '{}'", first.text));
}

}  // namespace vc::mcp
