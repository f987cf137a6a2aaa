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
  for (const app::Asset& asset : table) {
    SCOPED_TRACE(std::string(asset.path));
    EXPECT_TRUE(asset.path.starts_with("/"));
    EXPECT_EQ(asset.mime_type, mime_type_for(asset.path));
    EXPECT_TRUE(webview::load_asset(table, asset.path));
  }
  // Every file the page references is in the table (later chunks are
  // referenced by the script bundle, not by the page).
  int references = 0;
  for (std::size_t at = index->body.find("\"/assets/"); at != std::string::npos;
       at = index->body.find("\"/assets/", at + 1)) {
    auto end = index->body.find('"', at + 1);
    std::string path = index->body.substr(at + 1, end - at - 1);
    SCOPED_TRACE(path);
    EXPECT_TRUE(webview::load_asset(table, path));
    ++references;
  }
  EXPECT_GE(references, 2);  // the script bundle and the style sheet
}

}  // namespace
}  // namespace vc::assets
