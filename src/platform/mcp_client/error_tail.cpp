#include "error_tail.h"

#include "platform/text/url_redaction.h"
#include "platform/text/utf8.h"

namespace vc::mcp_client {

void ErrorTail::append(std::string_view bytes) {
  kept_.append(bytes);
  if (kept_.size() > kKeptBytes) {
    kept_.erase(0, kept_.size() - kKeptBytes);
    cut_ = true;
  }
}

std::string ErrorTail::last_lines() const {
  std::string_view whole = kept_;
  if (cut_) {
    // What is left of the first line, or of its first word when the kept
    // bytes hold no line start.
    std::size_t start = whole.find('\n');
    if (start == std::string_view::npos) start = whole.find_first_of(" \t");
    whole.remove_prefix(start == std::string_view::npos ? whole.size() : start + 1);
  }
  std::string shown = text::redact_credentials(text::lossy_utf8(whole));
  const std::size_t end = shown.find_last_not_of(" \t\r\n");
  shown.resize(end == std::string::npos ? 0 : end + 1);
  if (shown.size() <= kShownBytes) return shown;
  std::size_t from = shown.size() - kShownBytes;
  if (shown[from - 1] != '\n') {
    if (const std::size_t line = shown.find('\n', from); line != std::string::npos) {
      from = line + 1;
    } else {
      while ((static_cast<unsigned char>(shown[from]) & 0xC0) == 0x80) ++from;
    }
  }
  return shown.substr(from);
}

}  // namespace vc::mcp_client
