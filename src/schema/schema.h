// The database migrations' SQL texts, embedded byte for byte from schema/ at
// build time: their SHA-384 digests are recorded in every database, so not
// one byte (line ends included) may change.
#pragma once

#include <string_view>

namespace vc::schema {

std::string_view migration_1_sql();

}  // namespace vc::schema
