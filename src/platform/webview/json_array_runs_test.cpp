/*
 * Tests element_runs with a table of arrays, each giving a run size and the runs expected at that
 * size, and with a list of texts it must refuse. Each accepted case is also checked by parsing
 * every run wrapped in brackets and joining the elements. The result must equal the whole array
 * parsed, so a cut inside a string or a nested value would show.
 */
#include "json_array_runs.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

namespace vc::webview {
namespace {

using Runs = std::vector<std::string_view>;

// One array, the run size it is cut at, and the runs expected, held as strings so that the views
// can be compared with them.
struct RunCase {
  const char* name;
  std::string array;
  std::size_t run_bytes;
  std::vector<std::string> runs;
};

class ElementRuns : public ::testing::TestWithParam<RunCase> {};

// Each run parses as an array, and the runs in order hold the elements of
// the whole array, whatever the strings hold.
TEST_P(ElementRuns, CutsAtElementEndsOnly) {
  const RunCase& c = GetParam();
  auto runs = element_runs(c.array, c.run_bytes);
  ASSERT_TRUE(runs) << c.array;
  // The views are copied into strings to be compared with the expected text.
  EXPECT_EQ(std::vector<std::string>(runs->begin(), runs->end()), c.runs);
  nlohmann::ordered_json joined = nlohmann::ordered_json::array();
  for (std::string_view run : *runs)
    for (auto& element : nlohmann::ordered_json::parse("[" + std::string(run) + "]")) joined.push_back(element);
  EXPECT_EQ(joined, nlohmann::ordered_json::parse(c.array));
}

// Each case reports under its name field. For [10,20,30,40,50] at size 5, "10" spans 2 bytes and
// "10,20" spans 5, so the first run closes after 20.
INSTANTIATE_TEST_SUITE_P(
    Arrays, ElementRuns,
    ::testing::Values(
        RunCase{"Empty", "[]", 1, {}},
        RunCase{"OneElementPerRunWhenRunsAreSmall", R"([1,"two",{"t":3}])", 1, {"1", R"("two")", R"({"t":3})"}},
        RunCase{"AllInOneRunWhenItIsLarge", "[1,2,3]", 100, {"1,2,3"}},
        RunCase{"ARunClosesAtTheFirstEndPastItsSize", "[10,20,30,40,50]", 5, {"10,20", "30,40", "50"}},
        RunCase{"CommasAndBracketsInsideStrings", R"(["a,b]",{"k":"}],["},"x"])", 1,
                {R"("a,b]")", R"({"k":"}],["})", R"("x")"}},
        RunCase{"EscapedQuotesAndBackslashesBeforeQuotes",
                R"(["say \"hi\", then","ends in \\","\\\"still,in",1])", 1,
                {R"("say \"hi\", then")", R"("ends in \\")", R"("\\\"still,in")", "1"}},
        RunCase{"NestedArraysAndObjects", R"([[1,[2,3]],{"a":[4,{"b":5}]},6])", 1,
                {"[1,[2,3]]", R"({"a":[4,{"b":5}]})", "6"}},
        RunCase{"RowsAsTheDatabaseBridgeWritesThem",
                R"([{"id":"a","content":"x, \"y\"\n]"},{"id":"b","content":null},{"id":"c","n":-1.5e3}])", 60,
                {R"({"id":"a","content":"x, \"y\"\n]"},{"id":"b","content":null})", R"({"id":"c","n":-1.5e3})"}},
        RunCase{"SpacesAroundElements", "[ 1 , 2 ,\n3 ]", 1, {"1", "2", "3"}},
        RunCase{"MultibyteText", R"(["é,ü","—",""])", 1, {R"("é,ü")", R"("—")", R"("")"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ElementRunsRefusal, TextThatIsNoArrayItCanFollowGivesNothing) {
  // Each is empty, not an array, unclosed, followed by more text, holding an empty element, a
  // stray brace, an escaped closing quote or an unbalanced bracket.
  for (const std::string text : {"", "[", "1", R"({"a":1})", R"(["open)", R"(["a"],)", "[1,,2]", "[1,]", "[,1]",
                                 "[1}", R"(["a\"])", "[[1]"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(element_runs(text, 1), std::nullopt);
  }
}

}  // namespace
}  // namespace vc::webview
