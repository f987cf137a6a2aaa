// Plain text of a Markdown document for the index: the title from its first
// level-1 heading and the content without any Markdown syntax. Inline code and
// raw HTML count as content but never as title text.
//
//   auto doc = extract_markdown("# Install the `cli` tool\n", "install");
//   doc.title;    // "Install the   tool"
//   doc.content;  // "Install the   cli   tool"
#pragma once

#include <string>
#include <string_view>

namespace vc::search_idx {

struct MarkdownText {
  std::string title;
  std::string content;
};

// `fallback_title` is used when the first level-1 heading is missing or empty.
MarkdownText extract_markdown(std::string_view markdown, std::string_view fallback_title);

}  // namespace vc::search_idx
