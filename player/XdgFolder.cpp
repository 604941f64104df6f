/*
 * Uses the variable's value when it is an absolute path, else HOME plus the fallback; a relative
 * value is ignored, and an empty or missing HOME gives "".
 */
#include "XdgFolder.h"

#include <cstdlib>

std::string XdgFolder(const char* variable, const char* fallback) {
    const char* base = std::getenv(variable);
    if (base != nullptr && base[0] == '/')
        return std::string(base) + "/morvane";
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] != '\0')
        return std::string(home) + "/" + fallback + "/morvane";
    return "";
}
