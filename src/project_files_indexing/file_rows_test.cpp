/*
 * Tests the row builder and the folder walk of file_rows.h against real temporary folders. The
 * helpers walk a root with standard error captured and key the rows by relative path, so one test
 * can check row values, skipped entries and error texts together. The cases cover the fields of
 * files, directories and links, extension rules, the size limit, times before 1970, ignore
 * patterns, hidden entries, per-entry failures and batching.
 */
#include "file_rows.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <set>

#include "platform/testing/temp_dir.h"

namespace vc::project_files_indexing {
namespace {

using vc::testing::TempDir;
using vc::testing::write;
namespace fs = std::filesystem;
using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

// Keyed by path so tests look rows up by name; a repeated path would keep only its first row.
struct Walked {
  std::map<std::string, ProjectDirFile> rows;  // by relative path
  std::string errors;                          // what went to standard error
};

// Capture spans only the walk, so `errors` holds the walk's output alone.
Walked walk(const std::string& root) {
  CaptureStderr();
  auto rows = walk_project_dir(project_walk_config(root), "dir-1", root);
  Walked walked{{}, GetCapturedStderr()};
  for (auto& row : rows) walked.rows.emplace(row.path, std::move(row));
  return walked;
}

// Negative values give times before 1970; the sub-second part is kept here so tests can show the
// row dropping it.
void set_mtime(const fs::path& file, std::chrono::milliseconds since_epoch) {
  auto time = std::chrono::sys_time<std::chrono::milliseconds>(since_epoch);
  fs::last_write_time(file, std::chrono::file_clock::from_sys(time));
}

TEST(FileRows, RowValuesForFilesDirectoriesAndLinks) {
  TempDir dir;
  fs::path root = dir.path() / "proj";
  write(root / "src/main.CPP", "12345");
  write(root / "Report.PDF");
  write(root / "Makefile");
  fs::create_symlink(root / "src", root / "src-link.d");
  fs::create_symlink("loop", root / "loop");  // a link to itself is just one more entry
  set_mtime(root / "src/main.CPP", std::chrono::milliseconds(1'700'000'000'900));

  // The root carries a trailing slash, yet the expected absolute path below has a single slash
  // before the relative path.
  auto walked = walk(root.string() + "/");
  EXPECT_EQ(walked.errors, "");
  // Six rows: src, src/main.CPP, Report.PDF, Makefile, src-link.d and loop; links are not
  // followed, so nothing is listed below src-link.d.
  ASSERT_EQ(walked.rows.size(), 6u);
  EXPECT_FALSE(walked.rows.at("loop").is_dir);

  const auto& file = walked.rows.at("src/main.CPP");
  EXPECT_EQ(file.absolute_path, root.string() + "/src/main.CPP");
  EXPECT_EQ(file.project_dir_id, "dir-1");
  EXPECT_EQ(file.name, "main.CPP");
  EXPECT_EQ(file.ext, "cpp");
  EXPECT_FALSE(file.is_dir);
  EXPECT_EQ(file.size_bytes, 5);
  // 1'700'000'000'900 ms keeps only its whole seconds: 1700000000.
  EXPECT_EQ(file.last_modified, "1700000000");
  EXPECT_EQ(file.id.size(), 36u);

  const auto& src = walked.rows.at("src");
  EXPECT_TRUE(src.is_dir);
  EXPECT_EQ(src.ext, std::nullopt);
  EXPECT_EQ(src.size_bytes, std::nullopt);

  const auto& link = walked.rows.at("src-link.d");  // one row, nothing below it
  EXPECT_FALSE(link.is_dir);
  EXPECT_EQ(link.ext, "d");
  // The link itself is measured, not its target, so its size is the length of the target path it
  // holds.
  EXPECT_EQ(link.size_bytes, static_cast<std::int64_t>((root / "src").string().size()));

  EXPECT_EQ(walked.rows.at("Report.PDF").ext, "pdf");  // "*.pdf" is case-sensitive
  EXPECT_EQ(walked.rows.at("Makefile").ext, std::nullopt);
}

// The extension is the text after the last dot, lowered; a trailing dot gives an empty extension
// rather than none.
TEST(FileRows, ExtensionRules) {
  struct Case {
    const char* name;
    std::optional<std::string> ext;
  };
  const Case cases[] = {
      {"archive.tar.GZ", "gz"}, {"ends-with-dot.", ""}, {"..double", "double"},
      {"Makefile", std::nullopt}, {"x.\xCE\xA3\xCE\x91\xCE\xA3", "\xCF\x83\xCE\xB1\xCF\x82"},  // final sigma
      {"x.\xC4\xB0", "i\xCC\x87"},  // capital I with dot above: full mapping, two code points
  };
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write(dir.path() / c.name);
    FileRows rows;
    // A hand-built entry bypasses the walk, so only build_file_row's extension rule is exercised.
    walker::Entry entry{(dir.path() / c.name).string(), 1,
                        walker::Metadata{walker::FileType::File, 1, 0, 0}};
    ASSERT_TRUE(build_file_row(rows, "d", dir.path().string(), entry));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].ext, c.ext);
  }
}

TEST(FileRows, SizeLimitAndTimesBeforeTheEpoch) {
  TempDir dir;
  fs::path root = dir.path() / "proj";
  // The limit is inclusive: exactly 1'048'576 bytes is kept, one byte more is dropped.
  write(root / "exact.txt", std::string(1'048'576, 'a'));
  write(root / "over.txt", std::string(1'048'577, 'a'));
  write(root / "old.txt");
  write(root / "just-before.txt");
  // One day and half a second before 1970 both store "0".
  set_mtime(root / "old.txt", std::chrono::milliseconds(-86'400'000));
  set_mtime(root / "just-before.txt", std::chrono::milliseconds(-500));

  auto walked = walk(root.string());
  EXPECT_EQ(walked.errors, "");  // the size rule leaves no trace
  EXPECT_TRUE(walked.rows.count("exact.txt"));
  EXPECT_FALSE(walked.rows.count("over.txt"));
  EXPECT_EQ(walked.rows.at("old.txt").last_modified, "0");
  EXPECT_EQ(walked.rows.at("just-before.txt").last_modified, "0");
}

TEST(FileRows, SkipPatternsHiddenEntriesAndTheRootItself) {
  TempDir dir;
  fs::path root = dir.path() / "node_modules";  // the root's own name is never matched
  // Directory patterns drop whole subtrees at any depth, but "packages/" spares the plain file
  // src/packages. "*.so" spares libfoo.so.1, whose name does not end in ".so". Names starting with
  // a dot are dropped.
  for (const char* file : {"node_modules/a.js", "build/out.txt", "src/main.c", "src/deep/x.lock",
                           "src/deep/pic.png", "src/Report.PDF", "packages/p", "src/packages",
                           ".hidden/file", ".env", "vendor/v", "libfoo.so.1", "a.tar.gz"})
    write(root / file);
  auto walked = walk(root.string());
  std::set<std::string> paths;
  for (const auto& [path, row] : walked.rows) paths.insert(path);
  EXPECT_EQ(paths, (std::set<std::string>{"src", "src/main.c", "src/deep", "src/Report.PDF",
                                          "src/packages", "libfoo.so.1"}));
}

TEST(FileRows, BadEntriesCostOnlyTheirOwnRow) {
  TempDir dir;
  fs::path root = dir.path() / "proj";
  // The name byte is not valid UTF-8; the expected message shows the name with that byte replaced.
  write(root / "caf\xE9.txt");
  write(root / "good.txt");
  // Writing x makes sub/.ignore a directory, so reading it as ignore rules fails, yet sub is still
  // listed.
  write(root / "sub/.ignore/x");  // an ignore file that cannot be read

  auto walked = walk(root.string());
  EXPECT_EQ(walked.rows.size(), 2u);  // good.txt and sub
  EXPECT_TRUE(walked.rows.count("good.txt"));
  std::string bad_name = "Skipping entry due to error: Invalid absolute path (non-UTF8?): " + root.string() +
                         "/caf\xEF\xBF\xBD.txt\n";
  std::string bad_dir = "Error during directory walk: " + root.string() + "/sub/.ignore: Is a directory (os error 21)\n";
  EXPECT_NE(walked.errors.find(bad_name), std::string::npos) << walked.errors;
  EXPECT_NE(walked.errors.find(bad_dir), std::string::npos) << walked.errors;
  // The two messages must be the only output.
  EXPECT_EQ(walked.errors.size(), bad_name.size() + bad_dir.size());
}

TEST(FileRows, EntryErrorTexts) {
  FileRows rows;
  // The walker's error text follows "Failed to read metadata for <path>: ".
  walker::Entry vanished{"/p/gone", 1, fail(walker::Error{"/p/gone", "No such file or directory (os error 2)"})};
  EXPECT_EQ(build_file_row(rows, "d", "/p", vanished).error(),
            "Failed to read metadata for /p/gone: No such file or directory (os error 2)");
  walker::Entry elsewhere{"/q/x", 1, walker::Metadata{walker::FileType::File, 1, 0, 0}};
  // An entry outside the root has no relative path.
  EXPECT_EQ(build_file_row(rows, "d", "/p", elsewhere).error(), "Failed to compute relative path for: /q/x");
  // The doubled slash and "." are absorbed, so the relative path is just "x".
  walker::Entry odd_root{"/p//./x", 1, walker::Metadata{walker::FileType::File, 1, 0, 0}};
  ASSERT_TRUE(build_file_row(rows, "d", "/p/", odd_root));
  EXPECT_TRUE(rows.size() == 1 && rows[0].path == "x" && rows[0].name == "x");
}

TEST(FileRows, BatchesHoldEveryRowOnceAndATakeThatRefusesEndsTheWalk) {
  TempDir dir;
  for (int i = 0; i < 10; ++i) write(dir.path() / ("f" + std::to_string(i)));
  const std::string root = dir.path().string();
  std::vector<std::size_t> sizes;
  std::set<std::string> paths;
  // Ten files in batches of three give 3, 3, 3 and a final 1.
  EXPECT_TRUE(walk_project_dir_in_batches(project_walk_config(root), "dir-1", root, 3, [&](FileRows&& rows) {
    sizes.push_back(rows.size());
    for (const auto& row : rows) paths.insert(row.path);
    return true;
  }));
  EXPECT_EQ(sizes, (std::vector<std::size_t>{3, 3, 3, 1}));
  EXPECT_EQ(paths.size(), 10u);

  // The first take answers true, since 1 < 2, and the second false, so the walk stops after two
  // batches and reports that it did not reach its end.
  int takes = 0;
  EXPECT_FALSE(walk_project_dir_in_batches(project_walk_config(root), "dir-1", root, 3,
                                           [&](FileRows&&) { return ++takes < 2; }));
  EXPECT_EQ(takes, 2);
}

}  // namespace
}  // namespace vc::project_files_indexing
