// A sealed file in memory holding a text, for handing a large answer to the
// engine's web process without copying it through a socket: the other
// process maps the file and reads the text where it lies.
//
//   auto file = vc::webview::MemoryFile::holding({head, body, tail});
//   if (!file) return fail(file.error());
//   int descriptor = file->release();  // the receiver closes it now
//
// The text is followed by one NUL, so that it can be read as a C string,
// and the file is sealed: nobody can change, grow or shrink it any more.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/result/result.h"

namespace vc::webview {

class MemoryFile {
 public:
  // The pieces one after the other; fails with the system's text when the
  // file cannot be made or written (no memory left, too many files open).
  static Result<MemoryFile, std::string> holding(std::initializer_list<std::string_view> pieces);

  MemoryFile(MemoryFile&& other) noexcept;
  MemoryFile& operator=(MemoryFile&&) = delete;
  MemoryFile(const MemoryFile&) = delete;
  ~MemoryFile();

  int descriptor() const { return descriptor_; }
  // The descriptor, now the caller's to close.
  int release();

 private:
  explicit MemoryFile(int descriptor) : descriptor_(descriptor) {}
  int descriptor_;
};

}  // namespace vc::webview
