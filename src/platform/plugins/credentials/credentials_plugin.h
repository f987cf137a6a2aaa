// The credential store: the page's API keys, one per provider id, kept in
// the desktop's Secret Service keyring ("get", "set"). A key is never
// logged, never part of an error text and never written anywhere else; when
// no Secret Service answers, storing fails, and a key kept in a keyring that
// stays locked reads as a failure, not as no key.
//
//   app_builder.plugin(vc::plugins::credentials::plugin());
#pragma once

#include "platform/plugins/plugin.h"

namespace vc::plugins::credentials {

Plugin plugin();

}  // namespace vc::plugins::credentials
