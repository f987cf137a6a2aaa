// What the tool-server tests share: the scripted test server and asking
// whether a server process is gone.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/testing/process_end.h"

namespace vc::mcp_client::testing {

// The interpreter, by its system path: whatever PATH holds first may be
// a wrapper that takes seconds to start.
std::string python();
// The script of the scripted server (testdata/scripted_server.py).
std::string scripted_server();
std::string everything_server();   // @modelcontextprotocol/server-everything
std::string filesystem_server();   // @modelcontextprotocol/server-filesystem

// How long a server process may take to come up: generous, since a loaded
// machine can take seconds to start an interpreter. A time-out under test is
// measured from when the server is up, never from this.
inline constexpr std::chrono::seconds kServerStart{60};

// Process ids the scripted server appended to a --pidfile.
std::vector<int> read_pids(const std::filesystem::path& file);

// Waits up to `limit` for `file` to hold at least `count` process ids.
bool pids_within(const std::filesystem::path& file, std::size_t count, std::chrono::milliseconds limit);

// Waits up to `limit` for `file` to hold the line `line`.
bool line_within(const std::filesystem::path& file, const std::string& line,
                 std::chrono::milliseconds limit);

// The processes descended from this one, zombies included.
std::vector<int> descendants();

using vc::testing::reaped;
using vc::testing::reaped_within;

}  // namespace vc::mcp_client::testing
