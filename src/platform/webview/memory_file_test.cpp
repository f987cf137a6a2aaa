/*
 * Tests MemoryFile by reading each file as a receiver would: it takes the size from fstat and maps
 * the whole file read-only. The cases cover the pieces' order and the single trailing NUL,
 * including no pieces and a body of several MB. They also cover the seals refusing every write,
 * resize and writable shared mapping, and the descriptor being closed by the destructor unless
 * released.
 */
#include "memory_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

namespace vc::webview {
namespace {

// What another process that maps the file reads: every byte of it.
std::string mapped_text(int descriptor) {
  struct stat about {};
  // Marker strings in place of the text make a failure show up in the comparison instead of
  // stopping the test.
  if (fstat(descriptor, &about) != 0) return "(no size)";
  void* data = mmap(nullptr, static_cast<std::size_t>(about.st_size), PROT_READ, MAP_PRIVATE, descriptor, 0);
  if (data == MAP_FAILED) return "(not mapped)";
  std::string text(static_cast<const char*>(data), static_cast<std::size_t>(about.st_size));
  munmap(data, static_cast<std::size_t>(about.st_size));
  return text;
}

TEST(MemoryFile, HoldsThePiecesInOrderAndOneNul) {
  // Several MB, as a large answer is: the writes come back partial.
  const std::string body(5 * 1024 * 1024 + 3, 'x');
  struct Case {
    const char* what;
    std::initializer_list<std::string_view> pieces;
    std::string expected;
  };
  const Case cases[] = {
      {"head, body and tail", {R"({"ok":true,"value":)", "[1,2]", "}"}, std::string(R"({"ok":true,"value":[1,2]})") + '\0'},
      {"empty pieces among them", {"", "a", "", "b", ""}, std::string("ab") + '\0'},
      {"no text at all", {}, std::string(1, '\0')},
      {"a text of MB", {"[", body, "]"}, "[" + body + "]" + '\0'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto file = MemoryFile::holding(c.pieces);
    // The system's error text is printed when the file cannot be made.
    ASSERT_TRUE(file) << file.error();
    EXPECT_EQ(mapped_text(file->descriptor()), c.expected);
  }
}

// The receiver maps the file and reads it as it lies: nobody may change it.
TEST(MemoryFile, IsSealedAgainstEveryChange) {
  auto file = MemoryFile::holding({"answer"});
  ASSERT_TRUE(file) << file.error();
  const int descriptor = file->descriptor();
  EXPECT_EQ(fcntl(descriptor, F_GET_SEALS), F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL);
  // Writing, shrinking, growing and a writable shared mapping must each fail once the file is
  // sealed, and the text must still read back whole.
  EXPECT_EQ(pwrite(descriptor, "X", 1, 0), -1);
  EXPECT_NE(ftruncate(descriptor, 1), 0);
  EXPECT_NE(ftruncate(descriptor, 100), 0);
  EXPECT_EQ(mmap(nullptr, 7, PROT_READ | PROT_WRITE, MAP_SHARED, descriptor, 0), MAP_FAILED);
  EXPECT_EQ(mapped_text(descriptor), std::string("answer") + '\0');
}

TEST(MemoryFile, ClosesItsDescriptorUnlessReleased) {
  int kept = -1;
  int closed = -1;
  {
    auto released = MemoryFile::holding({"kept"});
    auto dropped = MemoryFile::holding({"dropped"});
    ASSERT_TRUE(released && dropped);
    kept = released->release();
    closed = dropped->descriptor();
  }
  EXPECT_EQ(mapped_text(kept), std::string("kept") + '\0');
  EXPECT_EQ(close(kept), 0);
  // F_GETFD fails on a closed descriptor, showing that the destructor closed the dropped file,
  // while the released one stays open until it is closed above.
  EXPECT_EQ(fcntl(closed, F_GETFD), -1);
}

}  // namespace
}  // namespace vc::webview
