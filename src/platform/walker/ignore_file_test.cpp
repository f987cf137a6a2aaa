#include "ignore_file.h"

#include <gtest/gtest.h>

namespace vc::walker {
namespace {

struct RuleCase {
  const char* rules;
  const char* path;
  bool is_dir;
  Verdict verdict;
};

constexpr auto I = Verdict::Ignore;
constexpr auto K = Verdict::Include;
constexpr auto N = Verdict::None;

const RuleCase kCases[] = {
    {"*.o\n", "a/b/x.o", false, I},
    {"*.o\n!keep.o\n", "a/keep.o", false, K},
    {"!keep.o\n*.o\n", "a/keep.o", false, I},  // the later line wins
    {"build/\n", "build", false, N},           // directories only
    {"build/\n", "x/build", true, I},
    {"/top\n", "top", false, I},
    {"/top\n", "a/top", false, N},
    {"a/b\n", "a/b", false, I},  // a slash inside anchors the pattern
    {"a/b\n", "x/a/b", false, N},
    {"# note\n", "# note", false, N},
    {"\\#note\n", "#note", false, I},
    {"\\!bang\n", "!bang", false, I},
    {"trail   \n", "trail", false, I},
    {"trail\\ \n", "trail ", false, I},
    {"trail\\ \n", "trail", false, N},
    {"crlf\r\n", "crlf", false, I},
    {"\xEF\xBB\xBF" "bom\n", "bom", false, I},
    {"last-line-without-newline", "last-line-without-newline", false, I},
    {"\n\n   \n", "anything", false, N},
    {"/\n!\n", "x", true, N},
    {"*.tar.gz\n", "a.tar.gz", false, I},
    {"*.tar.gz\n", "a.tar.gz.part", false, N},
    {"*.PDF\n", "Report.pdf", false, N},
    {"doc/*.txt\n", "doc/sub/a.txt", false, N},
};

TEST(IgnoreFile, ParsesAndMatchesLines) {
  for (const auto& c : kCases) {
    SCOPED_TRACE(::testing::Message() << '"' << c.rules << "\" vs " << c.path);
    std::string_view path = c.path;
    auto slash = path.rfind('/');
    auto name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    EXPECT_EQ(IgnoreFile::parse(c.rules).match(path, name, c.is_dir), c.verdict);
  }
}

}  // namespace
}  // namespace vc::walker
