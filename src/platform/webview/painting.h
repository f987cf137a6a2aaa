// How the web process paints its page, chosen once per start from what the
// machine can do.
//
//   webview::choose_painting();   // before GTK or WebKit start any thread
#pragma once

#include <filesystem>

namespace vc::webview {

// Whether `dri` (the kernel's DRM device folder) holds a render node, the
// device a hardware GL driver opens. Without one, GL is a software rasterizer.
bool has_render_node(const std::filesystem::path& dri);

// On a machine without a GPU the engine's GPU painting runs through the
// software rasterizer: every tile and paint cache then sits in main memory a
// second time, and the first paint waits for the rasterizer to compile its
// shaders. Such a machine paints on the CPU instead; compositing (and with
// it the backdrop blur) stays on. A choice already made in the environment
// is kept. It sets the environment the web process inherits, so it runs
// before any thread is started.
void choose_painting();

}  // namespace vc::webview
