// Tells the user why the application cannot start when that happens before
// any window exists, so that a failed start is not just a program that never
// opens. The same text also goes to standard error (the caller's part).
//
//   vc::app::show_startup_failure("Vemora Chat", "Vemora Chat cannot open its database",
//                                 "/home/u/.config/com.vemora.chat/vemora_chat.db\n\nfile is not a database");
#pragma once

#include <string>

namespace vc::app {

// A modal error dialog titled `title`, with `headline` in bold above
// `details` and one Close button; returns once the user has closed it.
// Without a display there is nobody to tell, and it returns at once.
void show_startup_failure(const std::string& title, const std::string& headline,
                          const std::string& details);

}  // namespace vc::app
