// The MIME type a page file is served with, chosen by its file name.
#pragma once

#include <string_view>

namespace vc::assets {

// JavaScript gets "text/javascript": WebKit runs ES modules only with a
// JavaScript type. Unknown kinds are "application/octet-stream".
std::string_view mime_type_for(std::string_view file_name);

}  // namespace vc::assets
