// The search syntax, translated to an FTS5 query. Plain terms are
// alternatives: a document matching any of them is a hit. "Quoted words" form
// a phrase; AND between two parts requires both, OR (or nothing) between them
// accepts either, with AND binding tighter. Every term and phrase reaches FTS5
// as a quoted string, so no other FTS5 syntax can be written through a query,
// and FTS5 matches them against title and content.
//
//   to_fts5_query("install \"command line\" AND linux");
//   // "install" OR "command line" AND "linux"
#pragma once

#include <string>
#include <string_view>

#include "platform/result/result.h"

namespace vc::search_idx {

// The FTS5 expression, or the reason the query cannot be read.
Result<std::string, std::string> to_fts5_query(std::string_view query);

}  // namespace vc::search_idx
