// A JSON array's elements in runs of consecutive ones, cut where an element
// ends, so that each run read as "[" + run + "]" is an array of its own and
// the runs in order hold every element once.
//
//   auto runs = vc::webview::element_runs(R"([1,"a,b",[2,3]])", 4);
//   // *runs is {"1,\"a,b\"", "[2,3]"}: views into the text
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace vc::webview {

// The runs of `array`, the JSON text of an array from its '[' to its ']',
// each closed at the first element end at least `run_bytes` past its start;
// none for an empty array. Nothing when the text is not an array whose
// strings and brackets close where this reading expects.
std::optional<std::vector<std::string_view>> element_runs(std::string_view array, std::size_t run_bytes);

}  // namespace vc::webview
