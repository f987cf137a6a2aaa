// Linux backend of the walk: each directory is read once with getdents64
// through its own descriptor (no stat of the directory itself, as opendir
// would do), entries are examined with fstatat relative to it (one lstat per
// kept entry, none for an entry whose type the listing gives and the rules
// skip), and each ignore file is compiled once, when its directory is entered.
#include "walker.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <filesystem>
#include <system_error>

#include "git_rules.h"
#include "ignore_file.h"
#include "platform/text/utf8.h"

namespace vc::walker {
namespace fs = std::filesystem;

std::string Error::text() const { return text::lossy_utf8(path) + ": " + message; }

namespace {

std::string system_message(int code) {
  return std::generic_category().message(code) + " (os error " + std::to_string(code) + ")";
}

// Where a directory's rules sit as seen from the walk: one at or below the
// root drops the first `strip` bytes of an entry's root-relative path; one
// above the root puts the path from it down to the root in front.
struct Base {
  std::size_t strip = 0;
  std::string down_to_root;  // ends in "/" when set

  std::string_view relative(const std::string& rel, std::string& scratch) const {
    if (down_to_root.empty()) return std::string_view(rel).substr(strip);
    scratch = down_to_root + rel;
    return scratch;
  }
};

using Rules = std::shared_ptr<const IgnoreFile>;

struct Repository {
  Base top;
  Rules exclude;
};

// The rules one directory contributes to everything below it.
struct Level {
  Base base;
  Rules dot_ignore;
  Rules git_ignore;
  bool repo_top = false;  // holds ".git": .gitignore files further up do not reach in
};

struct Listing {
  struct Item {
    std::string name;
    unsigned char type;  // d_type
  };
  std::vector<Item> items;
  bool has_git = false, has_ignore = false, has_gitignore = false;
};

struct Frame {
  int fd;
  Level level;
  std::string rel;     // "" for the root
  std::string prefix;  // the directory's path as shown, ending in a separator
  std::size_t depth;
  std::shared_ptr<const Repository> repo;
  Listing listing;
  std::size_t next = 0;
};

Metadata metadata_of(const struct stat& st) {
  FileType type = S_ISDIR(st.st_mode)   ? FileType::Directory
                  : S_ISREG(st.st_mode) ? FileType::File
                  : S_ISLNK(st.st_mode) ? FileType::Symlink
                                        : FileType::Other;
  return {type, static_cast<std::int64_t>(st.st_size), static_cast<std::int64_t>(st.st_mtim.tv_sec),
          static_cast<std::uint32_t>(st.st_mtim.tv_nsec)};
}

// The whole file, nothing when it does not exist, or the failure's errno.
Result<std::optional<std::string>, int> read_file_at(int dir_fd, const char* name) {
  int fd = openat(dir_fd, name, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return std::optional<std::string>();
    return fail(errno);
  }
  std::string text;
  char buffer[16384];
  while (true) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int code = errno;
      close(fd);
      return fail(code);
    }
    if (n == 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  close(fd);
  return std::optional<std::string>(std::move(text));
}

}  // namespace

struct Walker::State {
  WalkConfig config;
  IgnoreFile skip;
  std::vector<Level> ancestors;  // nearest first
  std::shared_ptr<const Repository> ancestor_repo;
  std::optional<Rules> global;  // loaded when the first repository is met
  std::vector<Frame> frames;
  std::deque<Error> pending;
  bool started = false;

  explicit State(WalkConfig c) : config(std::move(c)) {
    std::string lines;
    for (const auto& line : config.extra_ignore_lines) lines += line + "\n";
    skip = IgnoreFile::parse(lines);
  }

  ~State() {
    for (auto& frame : frames) close(frame.fd);
  }

  Rules load(int dir_fd, const char* name, std::string shown) {
    auto text = read_file_at(dir_fd, name);
    if (!text) {
      pending.push_back({std::move(shown), system_message(text.error())});
      return nullptr;
    }
    if (!*text) return nullptr;
    auto rules = std::make_shared<const IgnoreFile>(IgnoreFile::parse(**text));
    return rules->empty() ? nullptr : rules;
  }

  Rules load(const fs::path& file) { return load(AT_FDCWD, file.c_str(), file.string()); }

  std::shared_ptr<const Repository> open_repository(Base top, const fs::path& work_tree) {
    if (!global) {
      auto file = global_excludes_file();
      global = file ? load(*file) : nullptr;
    }
    return std::make_shared<const Repository>(Repository{std::move(top), load(exclude_file(work_tree))});
  }

  Listing list(int fd, const std::string& shown) {
    Listing listing;
    alignas(dirent64) char buffer[32768];
    while (true) {
      ssize_t filled = getdents64(fd, buffer, sizeof buffer);
      if (filled < 0 && errno == EINTR) continue;
      if (filled < 0) pending.push_back({shown, system_message(errno)});
      if (filled <= 0) break;
      for (ssize_t offset = 0; offset < filled;) {
        auto* item = reinterpret_cast<dirent64*>(buffer + offset);
        offset += item->d_reclen;
        std::string_view name = item->d_name;
        if (name == "." || name == "..") continue;
        listing.has_git |= name == ".git";
        listing.has_ignore |= name == ".ignore";
        listing.has_gitignore |= name == ".gitignore";
        listing.items.push_back({std::string(name), item->d_type});
      }
    }
    return listing;
  }

  void push(int fd, Listing listing, std::string rel, std::string prefix, std::size_t depth,
            std::shared_ptr<const Repository> repo) {
    Level level;
    level.base.strip = rel.empty() ? 0 : rel.size() + 1;
    level.repo_top = listing.has_git;
    if (listing.has_git) repo = open_repository(level.base, prefix);
    if (listing.has_ignore) level.dot_ignore = load(fd, ".ignore", prefix + ".ignore");
    if (repo && listing.has_gitignore) level.git_ignore = load(fd, ".gitignore", prefix + ".gitignore");
    frames.push_back(Frame{fd, std::move(level), std::move(rel), std::move(prefix), depth,
                           std::move(repo), std::move(listing)});
  }

  // The directories above the root, and the repository the root lies in
  // when its top is one of them. Above means above the physical folder, as
  // git finds it: a root given through a symbolic link lies where the link
  // leads.
  void find_ancestors(bool root_is_repo_top) {
    std::error_code error;
    fs::path root = fs::canonical(config.root, error);
    if (error) return;
    if (!root.has_filename()) root = root.parent_path();
    if (root == root.root_path()) return;
    std::vector<fs::path> dirs;
    for (fs::path dir = root.parent_path();; dir = dir.parent_path()) {
      dirs.push_back(dir);
      if (dir == dir.root_path()) break;
    }
    bool repo_found = root_is_repo_top;
    for (const auto& dir : dirs) {
      Level level;
      level.base.down_to_root = root.lexically_relative(dir).string() + "/";
      level.dot_ignore = load(dir / ".ignore");
      if (!repo_found && fs::exists(fs::symlink_status(dir / ".git", error))) {
        repo_found = level.repo_top = true;
        ancestor_repo = open_repository(level.base, dir);
      }
      ancestors.push_back(std::move(level));
    }
    if (!ancestor_repo) return;
    for (std::size_t i = 0; i < dirs.size(); ++i) {
      ancestors[i].git_ignore = load(dirs[i] / ".gitignore");
      if (ancestors[i].repo_top) break;
    }
  }

  Result<Entry, Error> start() {
    const std::string& root = config.root;
    struct stat st;
    if (stat(root.c_str(), &st) != 0) return fail(Error{root, system_message(errno)});
    Entry entry{root, 0, metadata_of(st)};
    if (!entry.is_dir()) return entry;
    int fd = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
      pending.push_back({root, system_message(errno)});
      return entry;
    }
    Listing listing = list(fd, root);
    find_ancestors(listing.has_git);
    std::string prefix = root.ends_with('/') ? root : root + "/";
    push(fd, std::move(listing), "", std::move(prefix), 0, ancestor_repo);
    return entry;
  }

  Result<Metadata, Error> stat_at(const Frame& frame, const std::string& name) {
    struct stat st;
    if (fstatat(frame.fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
      return fail(Error{frame.prefix + name, system_message(errno)});
    return metadata_of(st);
  }

  void descend(int parent_fd, const std::string& name, std::string rel, const std::string& path,
               std::size_t depth, std::shared_ptr<const Repository> repo) {
    int fd = openat(parent_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
      pending.push_back({path, system_message(errno)});
      return;
    }
    Listing listing = list(fd, path);
    push(fd, std::move(listing), std::move(rel), path + "/", depth, std::move(repo));
  }

  bool decided(const Rules& rules, const Base& base, const std::string& rel, std::string_view name,
               bool is_dir, Verdict& verdict) const {
    if (!rules) return false;
    std::string scratch;
    verdict = rules->match(base.relative(rel, scratch), name, is_dir);
    return verdict != Verdict::None;
  }

  // .ignore files outrank git's rules; within each kind the nearest
  // directory's file decides first.
  bool ignored(const std::string& rel, std::string_view name, bool is_dir) const {
    if (skip.match(rel, name, is_dir) == Verdict::Ignore) return true;
    Verdict verdict;
    for (auto frame = frames.rbegin(); frame != frames.rend(); ++frame)
      if (decided(frame->level.dot_ignore, frame->level.base, rel, name, is_dir, verdict))
        return verdict == Verdict::Ignore;
    for (const auto& level : ancestors)
      if (decided(level.dot_ignore, level.base, rel, name, is_dir, verdict))
        return verdict == Verdict::Ignore;
    const Repository* repo = frames.back().repo.get();
    if (!repo) return false;
    bool reached_top = false;
    for (auto frame = frames.rbegin(); frame != frames.rend() && !reached_top; ++frame) {
      if (decided(frame->level.git_ignore, frame->level.base, rel, name, is_dir, verdict))
        return verdict == Verdict::Ignore;
      reached_top = frame->level.repo_top;
    }
    for (auto level = ancestors.begin(); level != ancestors.end() && !reached_top; ++level) {
      if (decided(level->git_ignore, level->base, rel, name, is_dir, verdict))
        return verdict == Verdict::Ignore;
      reached_top = level->repo_top;
    }
    if (decided(repo->exclude, repo->top, rel, name, is_dir, verdict) ||
        decided(*global, repo->top, rel, name, is_dir, verdict))
      return verdict == Verdict::Ignore;
    return false;
  }

  std::optional<Result<Entry, Error>> next() {
    if (!started) {
      started = true;
      return start();
    }
    while (true) {
      if (!pending.empty()) {
        Error error = std::move(pending.front());
        pending.pop_front();
        return Result<Entry, Error>(fail(std::move(error)));
      }
      if (frames.empty()) return std::nullopt;
      Frame& frame = frames.back();
      if (frame.next == frame.listing.items.size()) {
        close(frame.fd);
        frames.pop_back();
        continue;
      }
      const Listing::Item& item = frame.listing.items[frame.next++];
      if (item.name.front() == '.') continue;
      std::string rel = frame.rel.empty() ? item.name : frame.rel + "/" + item.name;
      std::optional<Result<Metadata, Error>> metadata;
      bool is_dir = item.type == DT_DIR;
      if (item.type == DT_UNKNOWN) {
        metadata = stat_at(frame, item.name);
        is_dir = *metadata && (*metadata)->type == FileType::Directory;
      }
      if (ignored(rel, item.name, is_dir)) continue;
      if (!metadata) metadata = stat_at(frame, item.name);
      Entry entry{frame.prefix + item.name, frame.depth + 1, std::move(*metadata)};
      if (entry.is_dir())
        descend(frame.fd, item.name, std::move(rel), entry.path, entry.depth, frame.repo);
      return entry;
    }
  }
};

Walker::Walker(WalkConfig config) : state_(std::make_unique<State>(std::move(config))) {}
Walker::Walker(Walker&&) noexcept = default;
Walker::~Walker() = default;

std::optional<Result<Entry, Error>> Walker::next() { return state_->next(); }

}  // namespace vc::walker
