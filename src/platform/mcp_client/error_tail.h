// The end of what a server wrote to its standard error, kept to tell why it
// ended: a server that fails at its start says why there (a missing script,
// a module it cannot load), and the start's error text is all the user sees
// of it. However much a chatty server writes, only the last few KiB are kept.
//
//   ErrorTail tail;
//   tail.append(chunk);   // as the bytes arrive
//   tail.last_lines();    // "Error: Cannot find module '/srv/a.js'\n...\nNode.js v20.20.2"
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vc::mcp_client {

class ErrorTail {
 public:
  // How many of the last bytes are kept, and how many of them are shown.
  static constexpr std::size_t kKeptBytes = 4096;
  static constexpr std::size_t kShownBytes = 500;

  void append(std::string_view bytes);

  // The last lines, in at most kShownBytes, as UTF-8 text with the
  // credentials in URLs masked as the logs mask them, and without trailing
  // white space. Starts at a line's start unless the last line alone is
  // longer than that; a line that was only partly kept is left out, since a
  // credential may have lost what marks it as one.
  std::string last_lines() const;

 private:
  std::string kept_;
  bool cut_ = false;  // bytes before kept_ were let go of
};

}  // namespace vc::mcp_client
