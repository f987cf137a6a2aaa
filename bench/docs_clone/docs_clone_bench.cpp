// One clone through the documentation-repository git job, timed: prints the
// seconds it took, or the error text and exit status 1.
//
//   docs_clone_bench git://127.0.0.1:9418/docs.git /tmp/clone
#include <chrono>
#include <cstdio>

#include "docs_repos/git_jobs.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: docs_clone_bench URL TARGET\n");
    return 2;
  }
  const auto start = std::chrono::steady_clock::now();
  auto cloned = vc::docs_repos::clone_or_update_repo_blocking("bench", argv[1], argv[2], false);
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  if (!cloned) {
    std::fprintf(stderr, "%s\n", cloned.error().c_str());
    return 1;
  }
  std::printf("%.3f\n", took.count());
  return 0;
}
