/*
 * Pulls plain text out of Markdown for the index. md4c parses the text, and its callbacks forward
 * block, span and text events to an Extractor. The Extractor collects all text into content and
 * the first level-1 heading into title. finish trims both and falls back to the caller's title
 * when the heading is missing or blank.
 */
#include "markdown.h"

#include <md4c.h>

#include "html_entities.h"
#include "text.h"
#include "platform/text/utf8.h"

namespace vc::search_idx {
namespace {

// md4c reports one run of text in several pieces (entities and escapes split
// it). The pieces of a run are joined before the run is added with its
// trailing space, so "Tom &amp; Jerry" stays "Tom & Jerry".
class Extractor {
 public:
  void on_enter_block(MD_BLOCKTYPE type, const void* detail) {
    // Flushing at every block boundary keeps words from adjacent blocks apart in the content.
    flush_run();
    // Only the first level-1 heading is collected; title_found_ is set when it is left, so later
    // level-1 headings go into the content only.
    if (type == MD_BLOCK_H && !title_found_ && static_cast<const MD_BLOCK_H_DETAIL*>(detail)->level == 1)
      collecting_ = true;
  }

  void on_leave_block(MD_BLOCKTYPE type) {
    flush_run();
    if (type != MD_BLOCK_H) return;
    if (collecting_) title_found_ = true;
    collecting_ = false;
  }

  void on_span() { flush_run(); }

  void on_text(MD_TEXTTYPE type, std::string_view text) {
    switch (type) {
      case MD_TEXT_NORMAL:
        run_.append(text);
        run_open_ = true;
        return;
      case MD_TEXT_ENTITY:
        run_.append(decode_entity(text));
        run_open_ = true;
        return;
      case MD_TEXT_NULLCHAR:
        text::append_utf8(run_, 0xFFFD);
        run_open_ = true;
        return;
      case MD_TEXT_CODE:
      // Code and raw HTML go to the content without joining a run, so they never reach the title:
      // "# Use `foo`" gives title "Use" and content "Use foo".
      case MD_TEXT_HTML:
        flush_run();
        content_.append(text).push_back(' ');
        return;
      default:  // line breaks separate runs and add nothing themselves
        flush_run();
        return;
    }
  }

  MarkdownText finish(std::string_view fallback_title) {
    flush_run();
    std::string_view title = trim_white_space(title_);
    // The fallback is used when there is no level-1 heading or when it is only white space.
    return {std::string(title.empty() ? fallback_title : title),
            std::string(trim_white_space(content_))};
  }

 private:
  void flush_run() {
    if (!run_open_) return;
    // Each flushed run ends with a space, so neighbouring runs and blocks never run together.
    content_.append(run_).push_back(' ');
    if (collecting_) title_.append(run_).push_back(' ');
    run_.clear();
    run_open_ = false;
  }

  std::string title_, content_, run_;
  bool run_open_ = false;
  bool collecting_ = false;
  bool title_found_ = false;
};

Extractor& of(void* user) { return *static_cast<Extractor*>(user); }

}  // namespace

MarkdownText extract_markdown(std::string_view markdown, std::string_view fallback_title) {
  Extractor extractor;
  MD_PARSER parser{};
  parser.abi_version = 0;
  parser.flags = 0;  // plain CommonMark: extension syntax stays ordinary text
  // Every callback returns 0, so the extractor never stops md4c early.
  parser.enter_block = [](MD_BLOCKTYPE type, void* detail, void* user) {
    of(user).on_enter_block(type, detail);
    return 0;
  };
  parser.leave_block = [](MD_BLOCKTYPE type, void*, void* user) {
    of(user).on_leave_block(type);
    return 0;
  };
  parser.enter_span = [](MD_SPANTYPE, void*, void* user) {
    of(user).on_span();
    return 0;
  };
  parser.leave_span = [](MD_SPANTYPE, void*, void* user) {
    of(user).on_span();
    return 0;
  };
  parser.text = [](MD_TEXTTYPE type, const MD_CHAR* text, MD_SIZE size, void* user) {
    of(user).on_text(type, std::string_view(text, size));
    return 0;
  };
  md_parse(markdown.data(), static_cast<MD_SIZE>(markdown.size()), &parser, &extractor);
  return extractor.finish(fallback_title);
}

}  // namespace vc::search_idx
