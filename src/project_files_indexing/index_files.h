// The `index_files` command: replaces the stored file list of one project
// folder with a fresh walk of it, in one transaction, so other readers see
// the whole old list or the whole new one. The walk comes first and the
// transaction after it, so other writers wait only for the writes. A call
// for a folder that is being indexed waits for that run and answers its
// outcome.
//
//   auto done = co_await index_files(app, dir_id, "/home/me/project");
//   if (!done) answer(done.error());
#pragma once

#include <boost/asio/awaitable.hpp>

#include <string>

#include "platform/ipc/invoke.h"
#include "platform/result/result.h"

namespace vc::project_files_indexing {

boost::asio::awaitable<vc::Result<void, std::string>> index_files(vc::ipc::AppHandle app, std::string id,
                                                                  std::string path_str);

}  // namespace vc::project_files_indexing
