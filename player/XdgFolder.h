#pragma once

#include <string>

// The player's own folder below one of the desktop's base folders: $`variable`/morvane when the
// variable holds an absolute path, else ~/`fallback`/morvane; "" when neither can be had.
// For example XdgFolder("XDG_STATE_HOME", ".local/state").
std::string XdgFolder(const char* variable, const char* fallback);
