// Documentation index benchmark. `compare CORPUS WORK` alternates our build
// with a bare FTS5 insert of the same files' raw text (the engine's floor),
// then times 200 keyword searches against `rg -c -i` over the same files.
// `build-only CORPUS WORK` builds once, for a peak-memory measurement.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "platform/runtime/runtime.h"
#include "search_idx/log.h"
#include "search_idx/search_idx.h"
#include "search_idx/text.h"
#include "search_idx/walk.h"

namespace fs = std::filesystem;
using namespace vc::search_idx;
using Clock = std::chrono::steady_clock;

namespace {

// Seconds from start to now on the steady clock, so changes to the system clock cannot skew a
// timing.
double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Takes a copy, so the caller's order is kept, and returns the upper median: the sorted middle
// value of the three build runs, or index 100 of 200 query times.
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Nearest-rank index p*size, clamped to the last element: with 200 query times and p = 0.99 it
// reads sorted index 198.
double percentile(std::vector<double> values, double p) {
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, static_cast<std::size_t>(p * values.size()))];
}

// Times opening or creating the index at dir plus indexing the corpus. Either error prints its
// display text and exits with status 1, so a failed build never yields a timing.
double our_build(const fs::path& corpus, const fs::path& dir) {
  auto start = Clock::now();
  auto index = open_or_create_index(dir);
  if (!index) std::exit((std::fprintf(stderr, "%s\n", index.error().display().c_str()), 1));
  auto count = index_markdown_files(*index, corpus, corpus);
  if (!count) std::exit((std::fprintf(stderr, "%s\n", count.error().display().c_str()), 1));
  return seconds_since(start);
}

// The same files' raw text in one transaction: no extraction, no walk rules.
double floor_build(const std::vector<fs::path>& files, const fs::path& dir) {
  auto start = Clock::now();
  fs::create_directories(dir);
  auto db = vc::sqlite::Connection::open(dir / "floor.sqlite3");
  (void)db->exec("PRAGMA journal_mode = WAL");
  (void)db->exec(kDocumentsDefinition);
  (void)db->exec("BEGIN");
  // One prepared statement is rebound and reset for each file inside the single BEGIN/COMMIT pair,
  // so the floor pays for one commit.
  auto insert = db->prepare("INSERT INTO documents (title, path, content) VALUES (?1, ?2, ?3)");
  for (const auto& file : files) {
    auto text = read_utf8_file(file);
    // Files that read_utf8_file rejects are skipped. Each row's title is the file stem, e.g.
    // "intro" for docs/intro.md.
    if (!text) continue;
    (void)insert->bind(1, file.stem().string());
    (void)insert->bind(2, file.string());
    (void)insert->bind(3, std::move(*text));
    (void)insert->step();
    (void)insert->reset();
  }
  (void)db->exec("COMMIT");
  return seconds_since(start);
}

// Keeps .md and .mdx paths from walk in any letter case, so README.MD counts. The regular-file
// check drops directories whose names end that way.
std::vector<fs::path> markdown_files(const fs::path& corpus) {
  std::vector<fs::path> files;
  walk(corpus, [&](const fs::path& p) {
    auto ext = p.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), ::tolower);
    if ((ext == ".md" || ext == ".mdx") && fs::is_regular_file(p)) files.push_back(p);
  });
  return files;
}

// 200 words of 5 to 12 letters from the corpus, picked with a fixed seed.
std::vector<std::string> keywords(const std::vector<fs::path>& files) {
  std::map<std::string, int> counts;
  // Reads every 37th file (indices 0, 37, 74, …), so a 1,000-file corpus contributes 28 files.
  for (std::size_t i = 0; i < files.size(); i += 37) {
    auto text = read_utf8_file(files[i]);
    if (!text) continue;
    std::string word;
    // The appended space ends the last word, which would otherwise never reach the length check.
    for (char c : *text + " ") {
      // Only ASCII letters build words, so "don't" splits into "don" and "t" and neither is kept.
      if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
        word.push_back(static_cast<char>(std::tolower(c)));
      } else {
        if (word.size() >= 5 && word.size() <= 12) ++counts[word];
        word.clear();
      }
    }
  }
  std::vector<std::string> words;
  // The map yields each word once, in sorted order, so shuffling with the fixed seed gives the
  // same list on every run over the same corpus; at most 200 are kept.
  for (const auto& [w, n] : counts) words.push_back(w);
  std::mt19937 pick(42);
  std::shuffle(words.begin(), words.end(), pick);
  words.resize(std::min<std::size_t>(200, words.size()));
  return words;
}

// Runs one search_repository call on the runtime and blocks on the promise. The promise is passed
// by reference and stays valid because this function waits for it. A failed search exits with
// status 1.
double our_query(const vc::ipc::AppHandle& app, const std::string& repo_id, const std::string& word) {
  auto start = Clock::now();
  std::promise<bool> done;
  vc::runtime::spawn([](vc::ipc::AppHandle app, std::string id, std::string q,
                        std::promise<bool>& p) -> boost::asio::awaitable<void> {
    auto search = search_repository(app, id, q);
    auto hits = co_await std::move(search);
    p.set_value(hits.ok());
  }(app, repo_id, word, done));
  if (!done.get_future().get()) std::exit(1);
  return seconds_since(start);
}

double rg_query(const fs::path& corpus, const std::string& word) {
  // Keywords are letters only, so single quotes hold them intact. Output is discarded, and the
  // timing includes starting the shell.
  const std::string command = "rg -c -i -- '" + word + "' '" + corpus.string() + "' >/dev/null";
  auto start = Clock::now();
  // std::system returns -1 only when no shell could run, so rg's non-zero status for "no match" is
  // not treated as a failure.
  if (std::system(command.c_str()) == -1) std::exit(1);
  return seconds_since(start);
}

}  // namespace

int main(int argc, char** argv) {
  // The comma expression prints the usage text and then returns 2.
  if (argc != 4) return std::fprintf(stderr, "usage: docs_index_bench compare|build-only CORPUS WORK\n"), 2;
  const std::string mode = argv[1];
  const fs::path corpus = argv[2], work = argv[3];
  spdlog::set_level(spdlog::level::warn);
  logger()->set_level(spdlog::level::off);
  // build-only makes one build into WORK/index and does not clear WORK first.
  if (mode == "build-only") {
    std::printf("%.3f s\n", our_build(corpus, work / "index"));
    return 0;
  }

  const auto files = markdown_files(corpus);
  std::vector<double> ours, floor;
  for (int run = 0; run < 3; ++run) {
    // Clearing WORK each run makes both builds start from empty directories. Ours and the floor
    // alternate within every run.
    fs::remove_all(work);
    ours.push_back(our_build(corpus, work / "ours"));
    floor.push_back(floor_build(files, work / "floor"));
    std::printf("build run %d: ours %.3f s, bare FTS5 insert %.3f s\n", run + 1, ours.back(), floor.back());
  }
  const double build_ours = median(ours), build_floor = median(floor);
  std::printf("index build of %zu files: ours %.3f s, floor %.3f s (medians of 3)\n", files.size(), build_ours,
              build_floor);

  // Our search reads the index of one repository under the data directory.
  setenv("XDG_DATA_HOME", (work / "data").c_str(), 1);
  vc::ipc::AppHandle app{std::make_shared<vc::paths::AppDirs>("com.vemora.chat")};
  const std::string repo_id = "bench";
  // The query index is built at the path get_index_path gives for repo_id, after its parent
  // directory is created.
  fs::create_directories(get_index_path(app, repo_id)->parent_path());
  our_build(corpus, *get_index_path(app, repo_id));

  const auto words = keywords(files);
  std::vector<double> ours_q, rg_q;
  // Each keyword is searched by ours and then by rg, back to back, so drift during the run touches
  // both sides alike.
  for (const auto& word : words) {
    ours_q.push_back(our_query(app, repo_id, word));
    rg_q.push_back(rg_query(corpus, word));
  }
  // Seconds become milliseconds. The query ratio divides ours by rg, e.g. 2 ms over 40 ms gives
  // 0.05.
  const double q_ours = median(ours_q) * 1000, q_rg = median(rg_q) * 1000;
  std::printf("query latency over %zu keywords: ours median %.3f ms p99 %.3f ms; rg -c -i median %.3f ms p99 %.3f ms\n",
              words.size(), q_ours, percentile(ours_q, 0.99) * 1000, q_rg, percentile(rg_q, 0.99) * 1000);
  // Each RESULT line carries ours, the floor and their ratio; a 3.0 s build against a 2.0 s floor
  // prints ratio=1.500.
  std::printf("RESULT name=docs_index_build ours=%.3f floor=%.3f ratio=%.3f goal=1.5\n", build_ours, build_floor,
              build_ours / build_floor);
  std::printf("RESULT name=docs_index_query ours=%.3f floor=%.3f ratio=%.4f goal=0.05\n", q_ours, q_rg,
              q_ours / q_rg);
  return 0;
}
