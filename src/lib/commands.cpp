/*
 * Binds each command name to a wrapper that hands the message, its argument keys in order and its
 * body to run_command. The two search commands share one template that awaits the search and
 * answers the hits as JSON text written by the search index, so the JSON library does not rebuild
 * it; search_repository_content first looks up the repository's clone path. registered_commands
 * returns one static table, which the invoke handler scans by name.
 */
#include "commands.h"

#include <vector>

#include "command_wrapper.h"
#include "docs_repos/clone_path.h"
#include "docs_repos/commands.h"
#include "mcp/registry.h"
#include "mcp/tools.h"
#include "project_files_indexing/index_files.h"
#include "search_idx/search.h"

namespace vc::lib {
namespace {

// A search command whose hits are answered as the index writes them.
template <auto search>
asio::awaitable<Serialised> answer_search(ipc::AppHandle app, std::string repo_id, std::string query) {
  // The search task is built with the arguments moved into it, then moved into the co_await below.
  auto searching = search(std::move(app), std::move(repo_id), std::move(query));
  auto hits = co_await std::move(searching);
  // A failed search is answered with its error text as the failure, and no hit text is written.
  if (!hits) co_return fail(std::move(hits).error());
  // to_json_text writes the hits; wrapped as JsonText, that text becomes the answer unchanged.
  co_return JsonText{search_idx::to_json_text(*hits)};
}

// search is a function pointer fixed at compile time, so each search command gets its own
// instantiation of answer_search and of this wrapper.
template <auto search>
asio::awaitable<void> search_wrapper(ipc::InvokeMessage message) {
  // Class template argument deduction gives std::function the exact signature of answer_search,
  // from which run_command takes its argument kinds.
  std::function body(answer_search<search>);
  // appHandle comes first, so it feeds the AppHandle parameter; repoId and query fill the two
  // strings in that order.
  auto run = run_command(std::move(message), {"appHandle", "repoId", "query"}, std::move(body));
  // Awaited here because search_wrapper is itself a coroutine; the two named wrappers below return
  // its task.
  co_await std::move(run);
}

asio::awaitable<void> search_repository_wrapper(ipc::InvokeMessage message) {
  return search_wrapper<&search_idx::search_repository>(std::move(message));
}

// The hits' files are read from the clone, whose place the repositories'
// side decides.
asio::awaitable<Result<std::vector<search_idx::SearchResultWithContent>, std::string>> search_clone_content(
    ipc::AppHandle app, std::string repo_id, std::string query) {
  // The clone path's result is passed on without being checked here, as the fourth argument of
  // search_repository_content.
  auto clone = docs_repos::get_repo_path(app, repo_id);
  return search_idx::search_repository_content(std::move(app), std::move(repo_id), std::move(query),
                                               std::move(clone));
}

asio::awaitable<void> search_repository_content_wrapper(ipc::InvokeMessage message) {
  return search_wrapper<&search_clone_content>(std::move(message));
}

// Wrappers hand back run_command's task instead of awaiting it inside a
// coroutine of their own (see runtime::run_blocking).
asio::awaitable<void> index_files_wrapper(ipc::InvokeMessage message) {
  // The keys name the body's parameters in order: the application, the id and the path to index.
  return run_command(std::move(message), {"appHandle", "id", "pathStr"},
                     std::function(project_files_indexing::index_files));
}

asio::awaitable<void> mcp_client_launch_wrapper(ipc::InvokeMessage message) {
  return run_command(std::move(message), {"appHandle", "clientId", "command", "args"},
                     std::function(mcp::mcp_client_launch));
}

asio::awaitable<void> mcp_client_list_tools_wrapper(ipc::InvokeMessage message) {
  return run_command(std::move(message), {"clientId"}, std::function(mcp::mcp_client_list_tools));
}

asio::awaitable<void> mcp_client_call_tool_wrapper(ipc::InvokeMessage message) {
  // Calls name the client by serverId, while the other client commands use clientId.
  return run_command(std::move(message), {"serverId", "toolName", "arguments"},
                     std::function(mcp::mcp_client_call_tool));
}

asio::awaitable<void> mcp_client_remove_wrapper(ipc::InvokeMessage message) {
  return run_command(std::move(message), {"clientId"}, std::function(mcp::mcp_client_remove));
}

asio::awaitable<void> validate_git_repo_url_wrapper(ipc::InvokeMessage message) {
  return run_command(std::move(message), {"url"}, std::function(docs_repos::validate_git_repo_url));
}

asio::awaitable<void> clone_and_index_repository_wrapper(ipc::InvokeMessage message) {
  // dir may be absent or null in the payload, and either way the body receives an empty optional.
  return run_command(std::move(message), {"appHandle", "repoId", "url", "dir"},
                     std::function(docs_repos::clone_and_index_repository));
}

asio::awaitable<void> delete_docs_repo_wrapper(ipc::InvokeMessage message) {
  return run_command(std::move(message), {"appHandle", "id"},
                     std::function(docs_repos::delete_docs_repo));
}

}  // namespace

// The table is built once, on the first call, and kept for the program's life; the span views that
// static vector.
std::span<const Command> registered_commands() {
  // One entry per command whose body exists; a name missing here is refused
  // with "Command {} not found".
  static const std::vector<Command> commands = {
      {"index_files", &index_files_wrapper},
      {"delete_docs_repo", &delete_docs_repo_wrapper},
      {"search_repository", &search_repository_wrapper},
      {"mcp_client_launch", &mcp_client_launch_wrapper},
      {"mcp_client_remove", &mcp_client_remove_wrapper},
      {"mcp_client_call_tool", &mcp_client_call_tool_wrapper},
      {"validate_git_repo_url", &validate_git_repo_url_wrapper},
      {"mcp_client_list_tools", &mcp_client_list_tools_wrapper},
      {"search_repository_content", &search_repository_content_wrapper},
      {"clone_and_index_repository", &clone_and_index_repository_wrapper},
  };
  return commands;
}

}  // namespace vc::lib
