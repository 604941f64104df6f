/*
 * Parses the command line of morvane-sim, checks that the story script is a file, and then runs
 * one of three modes: a walk of every path (ExploreStory), seeded random runs (PlayRandomRuns), or
 * one timeline run. Help and version are answered before any parsing. Parse fills Options, whose
 * player settings and time limit are copied into WalkSettings for the two walking modes.
 * PlayTimeline drives SimPlayer itself: it schedules the keys, calls Play or Continue, calls Run,
 * then prints the timeline and one closing line. Wrong arguments exit with 2.
 */
#include "SimTool.h"

#include "ListeningPace.h"
#include "MorvaneVersion.h"
#include "PlayerKeys.h"
#include "SimExplore.h"
#include "SimPlayer.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <ostream>
#include <utility>

namespace {

// Printed with --help, and also on stderr after any argument error.
const char* const kUsage =
    "Usage: morvane-sim STORY.xml [--key T=KEY]... [--until SECONDS] [--length FILE=SECONDS]...\n"
    "                   [--state DIR [--continue]] [--speed X] [--more-time X]\n"
    "   or: morvane-sim STORY.xml --explore [--max-runs N] [--until SECONDS] [--length ...]\n"
    "   or: morvane-sim STORY.xml --random N --seed S [--until SECONDS] [--length ...]\n";

// The player's own key names, after the two that are characters.
std::string KeysHelp() {
    // Keeps the name list from "Esc" on, because the names before it are already covered by the
    // wording about one character, Sp and Cr.
    std::string named = SimKeyNames();
    named = named.substr(named.find("Esc"));
    return "KEY is a key text as the window makes it: one character (A..Z, 1, ?, ...), Sp or Cr; "
           "also\n" +
           named + ". T is seconds of\nsimulated wall time since Play.\n";
}

// The rest of --help, around KeysHelp(); the manual page is made from it too.
const char* const kAbout =
    "\n"
    "Play an interactive audio story on a simulated clock, without sound and without waiting,\n"
    "and print a timeline of everything it does: each output operation, each key, each clock\n"
    "tick on which something happened, with the simulated wall time and the story time. The\n"
    "story runs on the player's own story object and channel logic, so the timeline is what\n"
    "the player does.\n"
    "\n";
// Printed last, after kUsage, kAbout and KeysHelp().
const char* const kHelp =
    "\n"
    "Exit status:\n"
    "  0  the story was played (or walked) and no path stands still for good\n"
    "  1  the story did not load, or (--explore, --random) some path stands still for good\n"
    "  2  wrong arguments\n"
    "\n"
    "Options:\n"
    "      --key T=KEY         type KEY at T seconds of simulated wall time since Play\n"
    "      --until SECONDS     stop the run at this wall time (default: two hours)\n"
    "      --length FILE=SECONDS\n"
    "                          take FILE (as the script names it, or its path) to last\n"
    "                          SECONDS; other files are measured (WAV, MP3), and one whose\n"
    "                          length cannot be read counts as 60 s\n"
    "      --explore           walk every path instead: at each branch each key its inputs\n"
    "                          name, a key none of them names, and (where the window is\n"
    "                          timed) no key; report the endings, the places where the story\n"
    "                          stands still, loops, and what no path reaches\n"
    "      --max-runs N        end the walk after N runs (default: 200)\n"
    "      --state DIR         keep the story's place in DIR as the player keeps it (the\n"
    "                          player's own is ~/.local/state/morvane)\n"
    "      --continue          start from the place kept in --state, as Ctrl+Enter does\n"
    "      --speed X           play at X times the speed (0.5 to 2 in steps of 0.1, 2.25,\n"
    "                          2.5, 2.75, 3), as Ctrl+Up and Ctrl+Down set it: events act\n"
    "                          at their places on the track, the wall time runs faster,\n"
    "                          and a timed window holds at its finish until it has lasted\n"
    "                          as long as at 1x\n"
    "      --more-time X       more time to answer, as F2 sets it (1.5, 2 or 3; 1 is off):\n"
    "                          every timed window lasts X times as long in wall time\n"
    "      --random N          play N runs with random keys at random times\n"
    "      --seed S            the seed of --random: the same seed gives the same runs\n"
    "  -h, --help              print this help and exit\n"
    "      --version           print the version and exit\n"
    "\n"
    "Files:\n"
    "  The player's cues (Cues/) and spoken help (Help.mp3) are taken from the player's\n"
    "  program folder: beside morvane-sim, ../lib/morvane from it when installed, or ../app\n"
    "  in a build folder. Without them the run has no cues.\n"
    "\n"
    "Examples:\n"
    "  morvane-sim /usr/lib/morvane/Stories/Castle/story.xml --key 23=W\n";

// Without --until a run stops after this much simulated time: a story whose gotos loop
// without asking for a key would otherwise never end.
constexpr double kDefaultLimitSeconds = 2 * 60 * 60;

// Accepts only a whole string that is a finite decimal from 0 to 1e7, so "12.5" gives 12.5 while
// "12s", "-1" and "inf" give nothing.
std::optional<double> Number(const std::string& text) {
    // The empty string is refused first because strtod would stop at its terminator and read it as
    // 0.
    if (text.empty()) {
        return std::nullopt;
    }
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (*end != '\0' || !std::isfinite(value) || value < 0 || value > 1e7) {
        return std::nullopt;
    }
    return value;
}

// Accepts only a whole decimal integer from 0 to 1e9; "" is refused in the condition because
// strtol would leave end on its terminator and read 0.
std::optional<long> Count(const std::string& text) {
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || value < 0 || value > 1000000000L) {
        return std::nullopt;
    }
    return value;
}

// Everything Parse gathers; keys hold wall milliseconds and key text in command-line order, and
// until is in seconds.
struct Options {
    std::string script;
    std::vector<std::pair<int, std::string>> keys;
    SimPlayer::Settings player;
    double until = kDefaultLimitSeconds;
    bool explore = false;
    bool continuing = false;
    int maxRuns = 200;
    int randomRuns = 0;
    std::optional<std::uint32_t> seed;
};

// "12.5=A" into 12500 ms and "A"; false when it is not that.
bool SplitTimed(const std::string& text, std::optional<double>& seconds, std::string& rest,
                bool timeFirst) {
    // --key splits at the first '=', so "5==" types "=" at 5 s; --length splits at the last '=',
    // so "a=b.mp3=3" names the file "a=b.mp3".
    const std::size_t at = timeFirst ? text.find('=') : text.rfind('=');
    // An empty time, key or file name on either side of '=' is not a timed pair.
    if (at == std::string::npos || at == 0 || at + 1 == text.size()) {
        return false;
    }
    // The time stays in seconds here: "12.5=A" gives 12.5 and "A", and the caller does the
    // rounding.
    seconds = Number(timeFirst ? text.substr(0, at) : text.substr(at + 1));
    rest = timeFirst ? text.substr(at + 1) : text.substr(0, at);
    // rest is filled even when the number is refused, so callers must check the return value
    // first.
    return seconds.has_value();
}

// Where the player's cues and spoken help are: beside the program, in the player's program
// folder of an installed tree (bin/ and lib/morvane/ below one prefix), and beside the player
// in a build folder. "" when none holds them: the run is then without them.
std::string ProgramFolder() {
    // The program's own path is read from /proc/self/exe; if it cannot be read, the run goes on
    // without cues.
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return "";
    // For /usr/bin/morvane-sim the candidates are /usr/bin, /usr/lib/morvane and /usr/app, and the
    // first one holding Help.mp3 wins.
    const std::filesystem::path above = self.parent_path().parent_path();
    for (const std::filesystem::path& folder :
         {self.parent_path(), above / "lib" / "morvane", above / "app"}) {
        if (std::filesystem::is_regular_file(folder / "Help.mp3", error))
            return folder.string() + "/";
    }
    return "";
}

// Single pass over the arguments: an option that takes a value consumes the next argument only
// when that value is valid. Otherwise it falls through to the error branch, so "--until abc"
// prints "cannot use '--until' with 'abc'".
bool Parse(const std::vector<std::string>& arguments, Options& options, std::ostream& err) {
    // Set before the loop; no option changes it.
    options.player.appFolder = ProgramFolder();
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        const bool hasValue = i + 1 < arguments.size();
        const std::string value = hasValue ? arguments[i + 1] : "";
        std::optional<double> seconds;
        std::string rest;
        // The key text is checked with SimKeyOf here, so a key the player would not take fails at
        // parsing, with SimKeyOf's refusal as the message.
        if (argument == "--key" && hasValue && SplitTimed(value, seconds, rest, true)) {
            PlayerKey key;
            if (std::string refusal; !SimKeyOf(rest, key, refusal)) {
                err << "morvane-sim: --key " << value << ": " << refusal << "\n";
                return false;
            }
            // Seconds become rounded milliseconds: 23 becomes 23000, and 0.0005 rounds half away
            // from zero to 1.
            options.keys.emplace_back(static_cast<int>(std::lround(*seconds * 1000)), rest);
            ++i;
        } else if (argument == "--length" && hasValue && SplitTimed(value, seconds, rest, false)) {
            // A later --length for the same name replaces the earlier one.
            options.player.lengths[rest] = *seconds;
            ++i;
        } else if (argument == "--until" && hasValue && Number(value)) {
            options.until = *Number(value);
            ++i;
        } else if (argument == "--state" && hasValue) {
            options.player.stateFolder = value;
            ++i;
        } else if (argument == "--speed" && hasValue && pace::ParseSpeed(value)) {
            options.player.speed = pace::ParseSpeed(value);
            ++i;
        } else if (argument == "--more-time" && hasValue && pace::ParseMoreTime(value)) {
            options.player.moreTime = pace::ParseMoreTime(value);
            ++i;
        } else if (argument == "--continue") {
            options.continuing = true;
        } else if (argument == "--explore") {
            options.explore = true;
        } else if (argument == "--max-runs" && hasValue && Count(value) && *Count(value) > 0) {
            options.maxRuns = static_cast<int>(*Count(value));
            ++i;
        } else if (argument == "--random" && hasValue && Count(value) && *Count(value) > 0) {
            options.randomRuns = static_cast<int>(*Count(value));
            ++i;
        } else if (argument == "--seed" && hasValue && Count(value) &&
                   *Count(value) <= 0xFFFFFFFFL) {
            options.seed = static_cast<std::uint32_t>(*Count(value));
            ++i;
        } else if (argument.rfind("-", 0) != 0 && options.script.empty()) {
            options.script = argument;
        } else {
            // The value is quoted only when the argument starts with "--" and a further argument
            // follows it.
            err << "morvane-sim: cannot use '" << argument << "'"
                << (hasValue && argument.rfind("--", 0) == 0 ? " with '" + value + "'" : "")
                << "\n";
            return false;
        }
    }
    // The cross-checks run after the loop because options may come in any order.
    if (options.script.empty()) {
        err << "morvane-sim: no story script given\n";
        return false;
    }
    if (options.explore && (options.randomRuns > 0 || !options.keys.empty())) {
        err << "morvane-sim: --explore walks every path itself; it takes no --key or --random\n";
        return false;
    }
    // This check is what makes the *options.seed in RunSimTool valid.
    if (options.randomRuns > 0 && (!options.seed || !options.keys.empty())) {
        err << "morvane-sim: --random needs --seed, and takes no --key\n";
        return false;
    }
    // --state keeps the place of a single run, so it is refused together with the walking modes.
    if (!options.player.stateFolder.empty() && (options.explore || options.randomRuns > 0)) {
        err << "morvane-sim: --state keeps the place of one run; it takes no --explore or "
               "--random\n";
        return false;
    }
    if (options.continuing && options.player.stateFolder.empty()) {
        err << "morvane-sim: --continue needs --state DIR, where the place is kept\n";
        return false;
    }
    return true;
}

// The script is taken as the shell gives it, relative to the current folder: the player's own
// fallback to its program folder would play another story than the one named. "" when it is a
// file; otherwise why not, with the path as typed.
std::string ScriptRefusal(const std::string& script) {
    // The error_code form does not throw; a path whose status cannot be read counts as missing.
    std::error_code error;
    const auto status = std::filesystem::status(script, error);
    if (!std::filesystem::exists(status)) {
        return "'" + script + "': no such file";
    }
    if (std::filesystem::is_directory(status)) {
        return "'" + script + "' is a folder; name the story script in it";
    }
    // Anything that exists and is not a folder passes here.
    return "";
}

// Eight columns with two decimals, so 23 becomes "   23.00" and the timeline lines stay aligned.
std::string TimeColumn(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%8.2f", seconds);
    return text;
}

int PlayTimeline(const Options& options, std::ostream& out) {
    SimPlayer player(options.player);
    // Keys are scheduled before Play or Continue, in the order they were given.
    for (const auto& [atMs, key] : options.keys) {
        player.ScheduleKey(atMs, key);
    }
    const bool loaded =
        options.continuing ? player.Continue(options.script) : player.Play(options.script);
    // Starts as a load failure carrying LoadError, so a failed load skips Run and still prints its
    // timeline and reason.
    SimEnd end{SimEnd::Kind::LoadFailed, player.LoadError()};
    if (loaded) {
        // The limit in seconds becomes wall milliseconds: the default 7200 s becomes 7200000.
        end = player.Run(static_cast<int>(std::lround(options.until * 1000)));
    }
    out << "    wall    story\n";
    for (const auto& line : player.Timeline()) {
        // Wall time is stored in milliseconds and divided here; story time is already in seconds.
        out << TimeColumn(line.wallMs / 1000.0) << ' ' << TimeColumn(line.storyTime) << "  "
            << line.text << '\n';
    }
    const char* word = "";
    switch (end.kind) {
    case SimEnd::Kind::Ended:
        word = "ended";
        break;
    case SimEnd::Kind::Stopped:
        word = "stopped";
        break;
    case SimEnd::Kind::Stall:
        word = "stands still";
        break;
    case SimEnd::Kind::Waiting:
        word = "waiting";
        break;
    // Until and Cut print the same word, with the wall time reached replacing the description.
    case SimEnd::Kind::Until:
    case SimEnd::Kind::Cut:
        word = "stopped at --until";
        end.description = WallText(player.WallMs()) + " s";
        break;
    case SimEnd::Kind::LoadFailed:
        word = "load failed";
        break;
    }
    out << TimeColumn(player.WallMs() / 1000.0) << "          " << word << ": " << end.description
        << '\n';
    // Only a failed load exits with 1; a run ending in Stall or Waiting still exits with 0.
    return loaded ? 0 : 1;
}

} // namespace

int RunSimTool(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
    // Every argument is checked for -h, --help and --version before parsing, so these win even
    // next to arguments Parse would refuse.
    for (const auto& argument : arguments) {
        if (argument == "--help" || argument == "-h") {
            out << kUsage << kAbout << KeysHelp() << kHelp;
            return 0;
        }
        if (argument == "--version") {
            out << "morvane-sim " MORVANE_VERSION "\n";
            return 0;
        }
    }
    Options options;
    // A parse error prints its message, then the usage and key names on stderr, and exits with 2.
    if (!Parse(arguments, options, err)) {
        err << kUsage << KeysHelp();
        return 2;
    }
    // A missing script or a folder also exits with 2, before anything is loaded.
    if (const std::string refusal = ScriptRefusal(options.script); !refusal.empty()) {
        err << "morvane-sim: " << refusal << "\n";
        return 2;
    }
    WalkSettings walk;
    walk.player = options.player;
    // The same rounding as PlayTimeline, so all three modes stop at the same wall time.
    walk.limitMs = static_cast<int>(std::lround(options.until * 1000));
    walk.maxRuns = options.maxRuns;
    // Parse has already refused --explore together with --random, so at most one of these branches
    // can apply.
    if (options.explore) {
        return ExploreStory(options.script, walk, out);
    }
    if (options.randomRuns > 0) {
        return PlayRandomRuns(options.script, walk, options.randomRuns, *options.seed, out);
    }
    return PlayTimeline(options, out);
}
