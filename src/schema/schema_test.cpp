/*
 * Compares the embedded migration text with the file in the source tree, read in binary so that
 * line ends are kept, and pins its length at 3586 bytes.
 */
#include "schema/schema.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

namespace vc::schema {
namespace {

TEST(Schema, EmbedsTheMigrationTextByteForByte) {
  std::ifstream file(VC_SOURCE_DIR "/schema/0001_initialize_db_structure.sql", std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  EXPECT_EQ(migration_1_sql(), text);
  EXPECT_EQ(migration_1_sql().size(), 3586u);
}

}  // namespace
}  // namespace vc::schema
