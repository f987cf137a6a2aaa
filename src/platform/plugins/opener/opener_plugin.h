// The opener plugin: hands URLs and paths to the desktop's default handlers
// ("open_url", "open_path", "reveal_item_in_dir"), within the URL and path
// scopes of its grants. With `open_links_in_page` it also takes over clicks
// on external links in the page and opens them the same way.
//
//   app_builder.plugin(vc::plugins::opener::plugin({.open_links_in_page = true}));
#pragma once

#include <string_view>

#include "platform/plugins/plugin.h"

namespace vc::plugins::opener {

struct Options {
  bool open_links_in_page = false;
};

Plugin plugin(Options options = {});

// The script that takes over external link clicks (link_clicks.js).
std::string_view link_click_script();

}  // namespace vc::plugins::opener
