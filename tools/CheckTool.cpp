/*
 * Runs the whole morvane-check command in-process. It parses the options, expands each path into
 * its scripts, runs CheckScript on each script and writes every finding to out as text or JSON. A
 * summary goes to err. All paths are expanded before any check runs, so one bad path exits with 2
 * and nothing is checked.
 */
#include "CheckTool.h"

#include "MorvaneVersion.h"
#include "ScriptCheck.h"
#include "VyConfigManager.h"

#include <filesystem>
#include <ostream>

namespace {

// Printed alone when no path is given, after the message for an unknown option, and ahead of kHelp
// for --help.
const char* const kUsage =
    "Usage: morvane-check [--quiet] [--format text|json] STORY.xml|STORY_FOLDER|STORIES_ROOT...\n";

// The rest of --help; the manual page is made from it too.
const char* const kHelp =
    "\n"
    "Check interactive audio story scripts the way the Morvane player reads them.\n"
    "\n"
    "Reports, compiler-style, what keeps a story from loading or a chapter from starting\n"
    "(errors, in the player's own words), and a goto that every way through the story runs\n"
    "but that finds no chapter or event (an error too); and what the player reads differently\n"
    "from what was probably meant, or what a listener will hear that the script does not show\n"
    "(warnings, each with the rule it breaks in brackets). A folder stands for every story\n"
    "script the player would find below it, in the player's order.\n"
    "\n"
    "The story format, and every rule, are described in /usr/share/doc/morvane/stories.md;\n"
    "story.xsd beside it is the story script's XML Schema, for editors.\n"
    "\n"
    "Exit status:\n"
    "  0  no script has an error\n"
    "  1  a script has an error\n"
    "  2  the check could not run: a wrong option, a path that is neither a script nor a\n"
    "     folder, or a folder with no script below it\n"
    "\n"
    "Options:\n"
    "      --quiet             print only the errors, and no summary\n"
    "      --format text|json  text lines (the default), or one JSON object per line for\n"
    "                          editors\n"
    "  -h, --help              print this help and exit\n"
    "      --version           print the version and exit\n"
    "\n"
    "Examples:\n"
    "  morvane-check ~/.local/share/morvane/Stories/Haunted\n";

// The scripts a path stands for: the file itself, or what the story library finds below a
// folder, in the library's order.
bool ScriptsOf(const std::string& path, std::vector<std::string>& scripts, std::ostream& err) {
    std::error_code error;
    // With the error_code overloads, a path that cannot be queried counts as neither a file nor a
    // folder and is reported below.
    if (std::filesystem::is_regular_file(path, error)) {
        scripts.push_back(path);
        return true;
    }
    if (!std::filesystem::is_directory(path, error)) {
        err << "morvane-check: '" << path << "' is neither a story script nor a folder\n";
        return false;
    }
    VyConfigManager library;
    // Scans the folder recursively for "*.xml". The scripts are appended in the order of
    // library.entries.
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
    // Options and paths may come in any order. A later --format overrides an earlier one.
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "--quiet") {
            quiet = true;
        } else if (argument == "--format" && i + 1 < arguments.size() &&
                   (arguments[i + 1] == "text" || arguments[i + 1] == "json")) {
            json = arguments[++i] == "json";
        } else if (argument == "--help" || argument == "-h") {
            out << kUsage << kHelp;
            return 0;
        } else if (argument == "--version") {
            out << "morvane-check " MORVANE_VERSION "\n";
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
    // The summary is skipped with --quiet or with --format json. It goes to err, so out carries
    // only findings.
    if (!quiet && !json) {
        // For example "1 script: 0 errors, 2 warnings".
        err << scripts.size() << (scripts.size() == 1 ? " script" : " scripts") << ": " << errors
            << (errors == 1 ? " error" : " errors") << ", " << warnings
            << (warnings == 1 ? " warning" : " warnings") << '\n';
    }
    // Warnings alone never make the exit status 1.
    return errors > 0 ? 1 : 0;
}
