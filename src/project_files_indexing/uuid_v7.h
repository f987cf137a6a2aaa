// Row ids: UUID version 7 (RFC 9562), canonical lower-case hyphenated text.
// Ids made by one process sort in the order they were made, also within one
// millisecond and when the clock steps back.
//
//   std::string id = vc::project_files_indexing::new_uuid_v7();
#pragma once

#include <string>

namespace vc::project_files_indexing {

std::string new_uuid_v7();

}  // namespace vc::project_files_indexing
