#include "git_servers.h"

#include <gtest/gtest.h>
#include <spdlog/spdlog.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/process/v2.hpp>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "docs_repos/log.h"
#include "platform/logging/logging.h"

namespace vc::docs_repos::testing {

namespace asio = boost::asio;
namespace bp = boost::process::v2;
using asio::ip::tcp;

std::string quote(const fs::path& path) { return "'" + path.string() + "'"; }

void sh(const std::string& command) {
  const std::string line = "(" + command + ") >/dev/null 2>&1";
  ASSERT_EQ(std::system(line.c_str()), 0) << command;
}

namespace {
const char* const kGit =
    "/usr/bin/git -c user.name=Tester -c user.email=tester@localhost -c init.defaultBranch=main "
    "-c commit.gpgsign=false";
}

void write_file(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

std::string read_file(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void make_source_repo(const fs::path& dir) {
  fs::create_directories(dir);
  write_file(dir / "README.md", "# Read me\n\nFirst words.\n");
  write_file(dir / "docs" / "guide.md", "# Guide\n\nHow to start.\n");
  sh(std::string(kGit) + " -C " + quote(dir) + " init -q && " + kGit + " -C " + quote(dir) +
     " add -A && " + kGit + " -C " + quote(dir) + " commit -q -m first");
}

void commit_file(const fs::path& repo, const std::string& name, const std::string& text) {
  write_file(repo / name, text);
  sh(std::string(kGit) + " -C " + quote(repo) + " add -A && " + kGit + " -C " + quote(repo) +
     " commit -q -m " + "'add " + name + "'");
}

int free_port() {
  asio::io_context io;
  tcp::acceptor acceptor(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
  return acceptor.local_endpoint().port();
}

bool wait_for_port(int port) {
  asio::io_context io;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    tcp::socket socket(io);
    boost::system::error_code error;
    socket.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port), error);
    if (!error) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

struct Child::State {
  asio::io_context io;
  std::optional<bp::process> process;
};

Child::Child(const std::string& program, const std::vector<std::string>& args)
    : state_(std::make_unique<State>()) {
  const bp::filesystem::path exe = program.find('/') != std::string::npos
                                       ? bp::filesystem::path(program)
                                       : bp::environment::find_executable(program);
  state_->process.emplace(state_->io, exe, args);
}

Child::~Child() {
  boost::system::error_code ignored;
  state_->process->terminate(ignored);
  state_->process->wait(ignored);
}

namespace {
int checked_port(int port) {
  EXPECT_TRUE(wait_for_port(port)) << "server on port " << port << " did not start";
  return port;
}
}  // namespace

GitDaemon::GitDaemon(const fs::path& root)
    : port_(free_port()),
      // The daemon itself, not "git daemon": git would run it as a child of
      // its own that outlives the terminated parent.
      child_("/usr/lib/git-core/git-daemon", {"--reuseaddr", "--export-all", "--listen=127.0.0.1",
                     "--port=" + std::to_string(port_), "--base-path=" + root.string(),
                     root.string()}) {
  checked_port(port_);
}

std::string GitDaemon::url(const std::string& repo) const {
  return "git://127.0.0.1:" + std::to_string(port_) + "/" + repo;
}

HttpGitServer::HttpGitServer(const fs::path& root, const fs::path& work, bool basic_auth)
    : port_(free_port()) {
  const fs::path config = work / "lighttpd.conf";
  std::string auth;
  if (basic_auth) {
    write_file(work / "users", "tester:secret\n");
    auth = "auth.backend = \"plain\"\n"
           "auth.backend.plain.userfile = \"" + (work / "users").string() + "\"\n"
           "auth.require = (\"/git/\" => (\"method\" => \"basic\", \"realm\" => \"git\", "
           "\"require\" => \"valid-user\"))\n";
  }
  write_file(config,
             std::string("server.modules = (\"mod_alias\", ") +
                 (basic_auth ? "\"mod_auth\", \"mod_authn_file\", " : "") +
                 "\"mod_cgi\", \"mod_setenv\")\n" + auth +
             "server.document-root = \"" + root.string() + "\"\n"
             "server.bind = \"127.0.0.1\"\n"
             "server.port = " + std::to_string(port_) + "\n"
             "server.errorlog = \"" + (work / "lighttpd.log").string() + "\"\n"
             "alias.url = (\"/git/\" => \"/usr/lib/git-core/git-http-backend/\")\n"
             "$HTTP[\"url\"] =~ \"^/git/\" {\n"
             "  cgi.assign = (\"\" => \"\")\n"
             "  setenv.add-environment = (\"GIT_PROJECT_ROOT\" => \"" + root.string() +
             "\", \"GIT_HTTP_EXPORT_ALL\" => \"1\")\n"
             "}\n");
  child_ = std::make_unique<Child>("/usr/sbin/lighttpd", std::vector<std::string>{"-D", "-f", config.string()});
  checked_port(port_);
}

std::string HttpGitServer::url(const std::string& repo) const {
  return "http://127.0.0.1:" + std::to_string(port_) + "/git/" + repo;
}

LogCapture::LogCapture(std::initializer_list<std::string_view> logger_names)
    : names_(logger_names.begin(), logger_names.end()),
      sink_(std::make_shared<spdlog::sinks::ostream_sink_mt>(stream_)) {
  sink_->set_pattern("%l %v");
  for (const auto& name : names_) {
    auto target = logging::get(name);
    target->set_level(spdlog::level::debug);
    target->sinks().push_back(sink_);
  }
}

LogCapture::~LogCapture() {
  for (const auto& name : names_) {
    if (auto target = spdlog::get(name)) {
      auto& sinks = target->sinks();
      sinks.erase(std::remove(sinks.begin(), sinks.end(), sink_), sinks.end());
    }
  }
}

std::vector<std::string> LogCapture::lines() const {
  std::vector<std::string> out;
  std::istringstream in(stream_.str());
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

bool LogCapture::contains(const std::string& line) const {
  const auto all = lines();
  return std::find(all.begin(), all.end(), line) != all.end();
}

}  // namespace vc::docs_repos::testing
