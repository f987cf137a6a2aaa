// The dialog plugin: the page's file and folder picker ("open"). The chooser
// runs on the GTK main thread and answers with the chosen path, the list of
// paths when several may be chosen, or null when the user cancels.
//
//   app_builder.plugin(vc::plugins::dialog::plugin());
#pragma once

#include "platform/plugins/plugin.h"

namespace vc::plugins::dialog {

Plugin plugin();

}  // namespace vc::plugins::dialog
