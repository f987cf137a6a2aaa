// Process start-up: logger, plugins, invoke handler, setup step, context,
// then the event loop until the main window closes or the system asks the
// process to end; gives the exit status. When start-up fails before the loop
// runs, the reason goes to standard error and the process exits with status
// 101; when the database is the reason, a dialog naming the file and the
// reason waits for the user first.
#pragma once

namespace vc::lib {

int run();

}  // namespace vc::lib
