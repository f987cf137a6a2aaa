/*
 * Checks the asset store against three assets built for each test: a small page and a 200 KB
 * script compressed with the Brotli encoder, and a CSS entry whose bytes are not Brotli. Lookups
 * must match paths exactly, decoded bodies must equal their sources, and a stored body that cannot
 * decode counts as missing.
 */
#include "asset_store.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>

namespace vc::webview {
namespace {

std::string brotli(const std::string& text) {
  // The encoder's worst-case bound plus slack, so compression cannot run out of room; the string
  // is cut to the real size afterwards.
  std::string out(BrotliEncoderMaxCompressedSize(text.size()) + 16, '\0');
  size_t size = out.size();
  EXPECT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
                                    reinterpret_cast<const uint8_t*>(text.data()), &size,
                                    reinterpret_cast<uint8_t*>(out.data())));
  out.resize(size);
  return out;
}

class AssetStore : public ::testing::Test {
 protected:
  // Larger than the decoder's output buffer, so decoding takes several rounds.
  const std::string script = std::string(200 * 1024, 'x') + "export {};";
  const std::string page_br = brotli("<div id=\"root\"></div>");
  const std::string script_br = brotli(script);
  const std::string corrupt = "not brotli at all";
  // A plain array of three, which converts to the span that load_asset takes.
  const app::Asset assets[3] = {
      {"/index.html", "text/html", page_br},
      {"/assets/index-1.js", "text/javascript", script_br},
      {"/broken.css", "text/css", corrupt},
  };
};

TEST_F(AssetStore, ServesKnownPathsDecompressedWithTheirType) {
  auto page = load_asset(assets, "/index.html");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->mime_type, "text/html");
  EXPECT_EQ(page->body, "<div id=\"root\"></div>");
  auto bundle = load_asset(assets, "/assets/index-1.js");
  ASSERT_TRUE(bundle);
  EXPECT_EQ(bundle->mime_type, "text/javascript");
  EXPECT_EQ(bundle->body, script);
}

TEST_F(AssetStore, UnknownOrUnservablePathsAreMissing) {
  // Each is close to a known path but differs by case, slash, prefix or a dot segment;
  // "/broken.css" is known but cannot be decoded.
  for (const char* path : {"/", "index.html", "/INDEX.HTML", "/index.html/", "/assets", "/../index.html",
                           "/broken.css"}) {
    SCOPED_TRACE(path);
    EXPECT_FALSE(load_asset(assets, path));
  }
}

TEST(RootPage, IsTheWindowsPageAsAnAssetPath) {
  EXPECT_EQ(root_page_path("index.html"), "/index.html");
  EXPECT_EQ(root_page_path("/index.html"), "/index.html");
}

TEST(BrotliDecompress, RejectsTruncatedAndTrailingInput) {
  const std::string whole = brotli("hello hello hello");
  EXPECT_EQ(brotli_decompress(whole), "hello hello hello");
  // Dropping the last byte leaves the stream unfinished, and appending bytes leaves input after
  // its end; both must give nothing.
  EXPECT_FALSE(brotli_decompress(whole.substr(0, whole.size() - 1)));
  EXPECT_FALSE(brotli_decompress(whole + "junk"));
}

}  // namespace
}  // namespace vc::webview
