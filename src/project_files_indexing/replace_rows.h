// The write of one indexing run: the folder's walked rows, taken from the
// walk's handoff as they come, replace the folder's stored rows in one short
// transaction, so other readers see the whole old list or the whole new one
// and other writers wait only for the replacement itself. While the walk
// goes on, the rows wait in a table of the writing connection's own, which
// takes no lock on the database file; the copy from it inside SQLite costs
// about half of binding every row inside the transaction.
//
//   RowHandoff handoff(4);
//   (walk thread: pushes batches, then closes)
//   auto done = replace_folder_rows(*pool, dir_id, handoff);
#pragma once

#include <string>

#include "platform/result/result.h"
#include "platform/sqlite/sqlite.h"
#include "row_handoff.h"

namespace vc::project_files_indexing {

// The answer when the walk closed without reaching its end: nothing is written.
inline constexpr const char* kWalkBrokeOff = "Indexing thread panicked";

using Outcome = vc::Result<void, std::string>;

// Waits for the walk to close; a failure stops taking rows from it.
Outcome replace_folder_rows(sqlite::Pool& pool, const std::string& id, RowHandoff& handoff);

}  // namespace vc::project_files_indexing
