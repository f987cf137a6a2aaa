#include "commands.h"

#include <vector>

#include "command_wrapper.h"
#include "docs_repos/commands.h"
#include "search_idx/search.h"

namespace vc::lib {
namespace {

// A search command whose hits are answered as the index writes them.
template <auto search>
asio::awaitable<Serialised> answer_search(ipc::AppHandle app, std::string repo_id, std::string query) {
  auto searching = search(std::move(app), std::move(repo_id), std::move(query));
  auto hits = co_await std::move(searching);
  if (!hits) co_return fail(std::move(hits).error());
  co_return JsonText{search_idx::to_json_text(*hits)};
}

template <auto search>
asio::awaitable<void> search_wrapper(ipc::InvokeMessage message) {
  std::function body(answer_search<search>);
  auto run = run_command(std::move(message), {"appHandle", "repoId", "query"}, std::move(body));
  co_await std::move(run);
}

asio::awaitable<void> search_repository_wrapper(ipc::InvokeMessage message) {
  return search_wrapper<&search_idx::search_repository>(std::move(message));
}

asio::awaitable<void> search_repository_content_wrapper(ipc::InvokeMessage message) {
  return search_wrapper<&search_idx::search_repository_content>(std::move(message));
}

asio::awaitable<void> validate_git_repo_url_wrapper(ipc::InvokeMessage message) {
  return run_command(std::move(message), {"url"}, std::function(docs_repos::validate_git_repo_url));
}

asio::awaitable<void> clone_and_index_repository_wrapper(ipc::InvokeMessage message) {
  return run_command(std::move(message), {"appHandle", "repoId", "url", "dir"},
                     std::function(docs_repos::clone_and_index_repository));
}

asio::awaitable<void> delete_docs_repo_wrapper(ipc::InvokeMessage message) {
  return run_command(std::move(message), {"appHandle", "id"},
                     std::function(docs_repos::delete_docs_repo));
}

}  // namespace

std::span<const Command> registered_commands() {
  // One entry per command whose body exists; a name missing here is refused
  // with "Command {} not found".
  static const std::vector<Command> commands = {
      {"delete_docs_repo", &delete_docs_repo_wrapper},
      {"search_repository", &search_repository_wrapper},
      {"validate_git_repo_url", &validate_git_repo_url_wrapper},
      {"search_repository_content", &search_repository_content_wrapper},
      {"clone_and_index_repository", &clone_and_index_repository_wrapper},
  };
  return commands;
}

}  // namespace vc::lib
