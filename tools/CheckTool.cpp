#include "CheckTool.h"

#include "ScriptCheck.h"
#include "VyConfigManager.h"

#include <filesystem>
#include <ostream>

namespace {

const char* const kUsage =
    "usage: morvane-check [--quiet] [--format text|json] STORY.xml|STORY_FOLDER|STORIES_ROOT...\n";

// The scripts a path stands for: the file itself, or what the story library finds below a
// folder, in the library's order.
bool ScriptsOf(const std::string& path, std::vector<std::string>& scripts, std::ostream& err) {
    std::error_code error;
    if (std::filesystem::is_regular_file(path, error)) {
        scripts.push_back(path);
        return true;
    }
    if (!std::filesystem::is_directory(path, error)) {
        err << "morvane-check: '" << path << "' is neither a story script nor a folder\n";
        return false;
    }
    VyConfigManager library;
    library.ScanFolder(path, "*.xml", true);
    if (library.entries.empty()) {
        err << "morvane-check: no story script below '" << path << "'\n";
        return false;
    }
    for (const auto& entry : library.entries) {
        scripts.push_back(entry->path);
    }
    return true;
}

} // namespace

int RunCheckTool(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
    bool quiet = false;
    bool json = false;
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "--quiet") {
            quiet = true;
        } else if (argument == "--format" && i + 1 < arguments.size() &&
                   (arguments[i + 1] == "text" || arguments[i + 1] == "json")) {
            json = arguments[++i] == "json";
        } else if (argument == "--help" || argument == "-h") {
            out << kUsage;
            return 0;
        } else if (argument.rfind("-", 0) == 0 && argument.size() > 1) {
            err << "morvane-check: unknown option '" << argument << "'\n" << kUsage;
            return 2;
        } else {
            paths.push_back(argument);
        }
    }
    if (paths.empty()) {
        err << kUsage;
        return 2;
    }
    std::vector<std::string> scripts;
    for (const auto& path : paths) {
        if (!ScriptsOf(path, scripts, err)) {
            return 2;
        }
    }
    int errors = 0;
    int warnings = 0;
    for (const auto& script : scripts) {
        for (const Finding& finding : CheckScript(script)) {
            const bool isError = finding.severity == Finding::Severity::Error;
            (isError ? errors : warnings) += 1;
            if (quiet && !isError) {
                continue;
            }
            out << (json ? FormatJson(finding) : FormatText(finding)) << '\n';
        }
    }
    if (!quiet && !json) {
        err << scripts.size() << (scripts.size() == 1 ? " script" : " scripts") << ": " << errors
            << (errors == 1 ? " error" : " errors") << ", " << warnings
            << (warnings == 1 ? " warning" : " warnings") << '\n';
    }
    return errors > 0 ? 1 : 0;
}
