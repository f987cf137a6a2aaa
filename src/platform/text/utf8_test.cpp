#include "utf8.h"

#include <gtest/gtest.h>

namespace vc::text {
namespace {

const std::string kFFFD = "\xEF\xBF\xBD";

struct Utf8Case {
  const char* what;
  std::string bytes;
  bool valid;
  std::string lossy;
};

TEST(Utf8, ValidityAndOneReplacementPerMaximalIllFormedPart) {
  const Utf8Case cases[] = {
      {"ASCII, two- and four-byte characters", "plain \xC3\xA9\xF0\x9F\x98\x80", true,
       "plain \xC3\xA9\xF0\x9F\x98\x80"},
      {"empty", "", true, ""},
      {"the last code point before the surrogates", "\xED\x9F\xBF", true, "\xED\x9F\xBF"},
      {"the first code point after them", "\xEE\x80\x80", true, "\xEE\x80\x80"},
      {"U+10FFFF", "\xF4\x8F\xBF\xBF", true, "\xF4\x8F\xBF\xBF"},
      {"an overlong two-byte slash", "\xC0\xAF", false, kFFFD + kFFFD},
      {"an overlong three-byte form", "\xE0\x80\xAF", false, kFFFD + kFFFD + kFFFD},
      {"an overlong four-byte form", "\xF0\x80\x80\xAF", false, kFFFD + kFFFD + kFFFD + kFFFD},
      {"a surrogate", "\xED\xA0\x80", false, kFFFD + kFFFD + kFFFD},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", false, kFFFD + kFFFD + kFFFD + kFFFD},
      {"a lead byte that never starts a character", "a\xFF\xFE" "b", false, "a" + kFFFD + kFFFD + "b"},
      {"a lone continuation byte", "\x80", false, kFFFD},
      {"a three-byte character cut off before a letter", "a\xE2\x82z", false, "a" + kFFFD + "z"},
      {"a cut-off character, then lead bytes that start none", "a\xE2\x82z\xFF\xFE", false,
       "a" + kFFFD + "z" + kFFFD + kFFFD},
      {"a four-byte character cut off by the end", "x\xF0\x9F\x98", false, "x" + kFFFD},
      {"the Unicode standard's example of maximal parts", "a\xF1\x80\x80\xE1\x80\xC2" "b\x80" "c\x80\xBF" "d",
       false, "a" + kFFFD + kFFFD + kFFFD + "b" + kFFFD + "c" + kFFFD + kFFFD + "d"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(is_valid_utf8(c.bytes), c.valid);
    EXPECT_EQ(lossy_utf8(c.bytes), c.lossy);
    EXPECT_TRUE(is_valid_utf8(lossy_utf8(c.bytes)));
  }
}

TEST(Utf8, EncodesAndDecodesEveryLengthAtItsEdges) {
  for (char32_t cp : {U'\0', U'\x7F', U'\x80', U'\x7FF', U'\x800', U'\xD7FF', U'\xE000', U'\xFFFD', U'\xFFFF',
                      U'\x10000', U'\x10FFFF'}) {
    SCOPED_TRACE(static_cast<unsigned>(cp));
    std::string bytes;
    append_utf8(bytes, cp);
    const auto decoded = decode_first(bytes + "tail");
    EXPECT_TRUE(decoded.ok);
    EXPECT_EQ(decoded.code_point, cp);
    EXPECT_EQ(decoded.length, bytes.size());
  }
  EXPECT_EQ(decode_first("\xE2\x82z").length, 2u);
  EXPECT_FALSE(decode_first("\xE2\x82z").ok);
}

}  // namespace
}  // namespace vc::text
