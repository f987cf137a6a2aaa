// The embedded page files as the app:// scheme serves them: looked up by
// request path and handed out decompressed.
//
//   auto file = vc::webview::load_asset(context.assets, "/index.html");
//   if (!file) respond_not_found();
//   else respond(file->mime_type, file->body);
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/app/app.h"

namespace vc::webview {

struct AssetFile {
  std::string mime_type;
  std::string body;
};

const app::Asset* find_asset(std::span<const app::Asset> assets, std::string_view path);

// The decompressed file at `path`, or nothing for an unknown path. Stored
// content that fails to decompress counts as missing: it cannot be served.
std::optional<AssetFile> load_asset(std::span<const app::Asset> assets, std::string_view path);

// The asset path of a window's page ("index.html" -> "/index.html"), which
// the app scheme serves at the origin's root.
std::string root_page_path(std::string_view page);

std::optional<std::string> brotli_decompress(std::string_view compressed);

}  // namespace vc::webview
