/*
 * Checks Markdown extraction against a table of cases, then two helpers from the included headers
 * on their own: entity decoding and white-space trimming. Every table row goes through
 * extract_markdown with the fallback title "stem", so "stem" in a row's title column marks an
 * input whose first level-1 heading is missing or empty. SCOPED_TRACE labels each row or input, so
 * a failure names the case that broke.
 */
#include "markdown.h"

#include <gtest/gtest.h>

#include "html_entities.h"
#include "text.h"

namespace vc::search_idx {
namespace {

// One row: `name` is only the trace label; the other three are the input and the expected title
// and content, compared byte for byte.
struct ExtractionCase {
  const char* name;
  const char* markdown;
  const char* title;
  const char* content;
};

// The spacing in the expected strings records where separators appear. Inline code leaves its
// surrounding spaces in the title but drops its text, giving "Install the   tool". A setext
// underline of dashes is level 2, so that input falls back to "stem". An empty first "#" also
// falls back, even though a later heading has text.
const ExtractionCase kExtractionCases[] = {
    {"inline code stays out of the title", "# Install the `cli` tool\n", "Install the   tool",
     "Install the  cli  tool"},
    {"setext with equals signs is level 1", "Guide\n=====\n\nBody text.\n", "Guide", "Guide Body text."},
    {"setext with dashes is level 2", "Guide\n-----\n\nBody.\n", "stem", "Guide Body."},
    {"level 2 only gives the stem", "## Only a section\n\ntext\n", "stem", "Only a section text"},
    {"empty first heading wins over a later one", "#\n\n# Later\n", "stem", "Later"},
    {"only the first level-1 heading", "# One\n\n# Two\n", "One", "One Two"},
    {"a level-2 heading first does not stop the title", "## Sub\n\n# Main *em*\n", "Main  em",
     "Sub Main  em"},
    {"entities decoded, numeric and named", "# Tom &amp; Jerry &#35;&#x1F600; &NotNestedGreaterGreater;\n",
     "Tom & Jerry #\xF0\x9F\x98\x80 \xE2\xAA\xA2\xCC\xB8", "Tom & Jerry #\xF0\x9F\x98\x80 \xE2\xAA\xA2\xCC\xB8"},
    {"unknown entity kept, invalid number replaced", "a &bogus; &#0; b\n", "stem",
     "a &bogus; \xEF\xBF\xBD b"},
    {"no-break space is trimmed at both ends", "# &nbsp;Title&nbsp;\n\nx\n", "Title",
     "Title\xC2\xA0 x"},
    {"inline HTML is content only", "# A <b>bold</b> move\n", "A  bold  move", "A  <b> bold </b>  move"},
    {"HTML block is content only", "<div>\nraw\n</div>\n\ntext\n", "stem", "<div> \n raw \n </div> \n text"},
    {"code block text is content", "```sh\nmake all\n```\n", "stem", "make all"},
    {"link and image text kept, targets dropped", "See [the docs](http://x) ![logo](l.png)\n", "stem",
     "See  the docs   logo"},
    {"soft break separates words", "one\ntwo\n", "stem", "one two"},
    {"extensions stay plain text", "| a | b |\n|---|---|\n~~gone~~ [^1]\n", "stem",
     "| a | b | |---|---| ~~gone~~ [^1]"},
    {"escapes join their run", "a\\*b\n", "stem", "a*b"},
};

// EXPECT rather than ASSERT, so a wrong title in one row still lets its content and every later
// row be checked.
TEST(MarkdownExtraction, TitleAndContent) {
  for (const auto& c : kExtractionCases) {
    SCOPED_TRACE(c.name);
    MarkdownText text = extract_markdown(c.markdown, "stem");
    EXPECT_EQ(text.title, c.title);
    EXPECT_EQ(text.content, c.content);
  }
}

// Named lookup also matches "&AMP;", and hex references take either x or X. A surrogate or an
// out-of-range code point yields the same replacement bytes. An unknown name, or a reference
// without its closing semicolon, comes back unchanged.
TEST(HtmlEntities, Decoding) {
  const std::pair<const char*, const char*> cases[] = {
      {"&amp;", "&"},           {"&AMP;", "&"},          {"&lt;", "<"},
      {"&#65;", "A"},           {"&#x41;", "A"},         {"&#X41;", "A"},
      {"&#xD800;", "\xEF\xBF\xBD"}, {"&#1114112;", "\xEF\xBF\xBD"}, {"&zwj;", "\xE2\x80\x8D"},
      {"&nosuch;", "&nosuch;"}, {"&amp", "&amp"},
  };
  for (const auto& [reference, text] : cases) {
    SCOPED_TRACE(reference);
    EXPECT_EQ(decode_entity(reference), text);
  }
}

// Leading and trailing white space is trimmed, including multi-byte characters, while the inner
// space in "x y" is kept. A string made only of a no-break space trims to empty.
TEST(Utf8Text, TrimsWhiteSpaceCharacters) {
  EXPECT_EQ(trim_white_space(" \t\xE3\x80\x80x y\n\xC2\xA0"), "x y");
  EXPECT_EQ(trim_white_space("\xC2\xA0"), "");
}

}  // namespace
}  // namespace vc::search_idx
