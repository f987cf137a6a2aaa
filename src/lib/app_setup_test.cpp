#include "app_setup.h"

#include <gtest/gtest.h>
#include <spdlog/sinks/ringbuffer_sink.h>

#include <filesystem>
#include <fstream>

#include "platform/logging/logging.h"

namespace vc::lib {
namespace {

namespace fs = std::filesystem;

class AppSetup : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("vc_setup_" + std::to_string(::getpid()) + "_" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_);
    setenv("XDG_DATA_HOME", root_.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
    app_.dirs = std::make_shared<paths::AppDirs>("com.vemora.chat");
    records_ = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(16);
    records_->set_pattern("%l %v");
    logging::get("vemora_chat_lib")->sinks().push_back(records_);
  }
  void TearDown() override {
    auto& sinks = logging::get("vemora_chat_lib")->sinks();
    sinks.erase(std::remove(sinks.begin(), sinks.end(), records_), sinks.end());
    fs::remove_all(root_);
  }
  fs::path index_dir() const { return root_ / "com.vemora.chat" / "docs_indices"; }
  std::vector<std::string> records() { return records_->last_formatted(); }

  fs::path root_;
  ipc::AppHandle app_;
  std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> records_;
};

TEST_F(AppSetup, CreatesTheDirectoryOnceAndLogsIt) {
  ASSERT_TRUE(app_setup(app_));
  EXPECT_TRUE(fs::is_directory(index_dir()));
  ASSERT_EQ(records().size(), 1u);
  EXPECT_EQ(records()[0], "info Created base index directory: " + index_dir().string() + "\n");

  ASSERT_TRUE(app_setup(app_));
  EXPECT_EQ(records().size(), 1u);  // second start: nothing logged
}

TEST_F(AppSetup, PlainFileInTheWayIsLeftAlone) {
  fs::create_directories(index_dir().parent_path());
  std::ofstream(index_dir()) << "x";
  ASSERT_TRUE(app_setup(app_));
  EXPECT_TRUE(fs::is_regular_file(index_dir()));
  EXPECT_TRUE(records().empty());
}

TEST_F(AppSetup, CreationFailureIsLoggedAndStartUpGoesOn) {
  // A file where the application-data directory should be makes creation
  // fail even for root.
  std::ofstream(root_ / "com.vemora.chat") << "x";
  ASSERT_TRUE(app_setup(app_));
  ASSERT_EQ(records().size(), 1u);
  EXPECT_EQ(records()[0].rfind("error Failed to create base index directory " + index_dir().string() + ": ", 0), 0u);
}

}  // namespace
}  // namespace vc::lib
