#include "assets.h"

#include <gtest/gtest.h>

#include "mime.h"
#include "platform/webview/asset_store.h"

namespace vc::assets {
namespace {

TEST(MimeType, ByExtensionCaseInsensitive) {
  const std::pair<const char*, const char*> cases[] = {
      {"/index.html", "text/html"},
      {"/assets/index-B1TYq1gI.js", "text/javascript"},
      {"/assets/worker.MJS", "text/javascript"},
      {"/assets/index-HlX0R9MF.css", "text/css"},
      {"/assets/openai-qiHYk1Sy.svg", "image/svg+xml"},
      {"/assets/logo-x.PNG", "image/png"},
      {"/assets/font.woff2", "font/woff2"},
      {"/LICENSE", "application/octet-stream"},
      {"/a.b/file", "application/octet-stream"},
      {"/archive.tar.unknown", "application/octet-stream"},
  };
  for (const auto& [path, type] : cases) {
    SCOPED_TRACE(path);
    EXPECT_EQ(mime_type_for(path), type);
  }
}

// The table compiled into the program: the page build, every file servable.
TEST(EmbeddedAssets, HoldTheWholePageBuild) {
  auto table = embedded();
  auto index = webview::load_asset(table, "/index.html");
  ASSERT_TRUE(index);
  EXPECT_EQ(index->mime_type, "text/html");
  EXPECT_NE(index->body.find("id=\"root\""), std::string::npos);
  bool has_module = false;
  for (const app::Asset& asset : table) {
    SCOPED_TRACE(std::string(asset.path));
    EXPECT_TRUE(asset.path.starts_with("/"));
    EXPECT_EQ(asset.mime_type, mime_type_for(asset.path));
    auto file = webview::load_asset(table, asset.path);
    ASSERT_TRUE(file);
    // Every file the page references is in the table.
    if (asset.path.ends_with(".js")) {
      has_module = true;
      EXPECT_NE(index->body.find(std::string(asset.path)), std::string::npos);
    }
  }
  EXPECT_TRUE(has_module);
}

}  // namespace
}  // namespace vc::assets
