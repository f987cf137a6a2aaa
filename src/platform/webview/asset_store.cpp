/*
 * Serves embedded page files: find_asset scans the asset list for an exact path match, load_asset
 * turns a hit into its MIME type and Brotli-decoded body, and root_page_path gives a window's page
 * a leading slash. Decoding streams the input through one 64 KB stack buffer, appending each
 * round's output. It refuses input that ends before the stream does, and bytes left after the
 * stream's end.
 */
#include "asset_store.h"

#include <brotli/decode.h>

#include <algorithm>
#include <memory>

namespace vc::webview {

const app::Asset* find_asset(std::span<const app::Asset> assets, std::string_view path) {
  // A linear search that is exact and case-sensitive; of two entries with the same path, the first
  // wins.
  auto it = std::find_if(assets.begin(), assets.end(),
                         [path](const app::Asset& asset) { return asset.path == path; });
  return it == assets.end() ? nullptr : &*it;
}

std::optional<AssetFile> load_asset(std::span<const app::Asset> assets, std::string_view path) {
  const app::Asset* asset = find_asset(assets, path);
  if (!asset) return std::nullopt;
  // A stored body that fails to decode makes the path count as missing.
  auto body = brotli_decompress(asset->brotli);
  if (!body) return std::nullopt;
  return AssetFile{std::string(asset->mime_type), std::move(*body)};
}

std::string root_page_path(std::string_view page) {
  return page.starts_with('/') ? std::string(page) : "/" + std::string(page);
}

std::optional<std::string> brotli_decompress(std::string_view compressed) {
  std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> decoder(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
  if (!decoder) return std::nullopt;
  std::string out;
  auto next_in = reinterpret_cast<const uint8_t*>(compressed.data());
  size_t available_in = compressed.size();
  // Every round of output passes through this buffer, so a body over 64 KB takes several rounds,
  // each appending what it produced.
  uint8_t buffer[64 * 1024];
  for (;;) {
    uint8_t* next_out = buffer;
    size_t available_out = sizeof buffer;
    const BrotliDecoderResult result = BrotliDecoderDecompressStream(
        decoder.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
    out.append(reinterpret_cast<const char*>(buffer), sizeof buffer - available_out);
    // Success with input still unread means trailing bytes after the stream, which are refused:
    // brotli("x") + "junk" gives nothing.
    if (result == BROTLI_DECODER_RESULT_SUCCESS) return available_in == 0 ? std::optional(out) : std::nullopt;
    if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) continue;
    // An error, or input that ends before the stream does.
    return std::nullopt;
  }
}

}  // namespace vc::webview
