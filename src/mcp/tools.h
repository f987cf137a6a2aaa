// Listing a registered server's tools and calling one of them, with the
// results in the forms the page reads.
//
//   auto tools = co_await mcp_client_list_tools("srv-1");   // array of Tool
//   auto value = co_await mcp_client_call_tool("srv-1", "echo", {{"message", "hi"}});
#pragma once

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include <string>

#include "platform/result/result.h"

namespace vc::mcp {

boost::asio::awaitable<Result<nlohmann::json, std::string>> mcp_client_list_tools(std::string client_id);

// `arguments` is null (no arguments) or an object; the result is the first
// content item as a JSON string, or null for an empty result.
boost::asio::awaitable<Result<nlohmann::json, std::string>> mcp_client_call_tool(std::string server_id,
                                                                               std::string tool_name,
                                                                               nlohmann::json arguments);

}  // namespace vc::mcp
