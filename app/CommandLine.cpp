/*
 * Reads the command line before Qt starts. AnswerInfoOptions first looks for --help or --version
 * anywhere, then checks that every option left is one Qt takes. StoryArgument walks the same
 * arguments and returns the first one that is neither an option nor a Qt option's value.
 * QtOptionLength is shared by both walks, so a Qt option's value is never mistaken for a story or
 * refused.
 */
#include "CommandLine.h"

#include "MorvaneVersion.h"

#include <cstring>
#include <filesystem>
#include <ostream>

namespace {

// The manual page is made from this text too.
const char* const kUsage = "Usage: morvane [OPTION]... [STORY]\n";

// Printed after kUsage for --help, and held in the same text the manual page is made from.
const char* const kAbout =
    "\n"
    "Play interactive audio stories, made to be used by ear and by single keys.\n"
    "\n"
    "A story is a folder holding one XML story script and the audio files it names. The list\n"
    "shows the stories that come with the player, then the listener's own; a story found in\n"
    "both places is listed twice. Pick a story with Up and Down, press Enter to play it,\n"
    "answer its questions with single keys, and press Escape to stop. F1 tells every key\n"
    "aloud.\n"
    "\n"
    "STORY, a story's script, plays at once. One player runs for a listener: a later start\n"
    "ends at once, handing its STORY to the open player, which comes to the front, says so\n"
    "and plays it.\n"
    "\n"
    "Without a sound device (no sound server, no card) a story plays on in silence; the player\n"
    "says so once in a message box and aloud, keeps trying the device, and says when sound is\n"
    "back.\n"
    "\n"
    "Keys:\n"
    "  Up, Down            choose a story (while idle); its preview plays\n"
    "  Enter, Alt+P        play the chosen story from its beginning\n"
    "  Ctrl+Enter          continue the chosen story where it was left\n"
    "  Escape, Alt+A       stop the story (while idle: silence the welcome or preview)\n"
    "  letters, digits     answer the story's question, while it plays\n"
    "  F5, Pause           pause every sound and the story's clock; again to go on\n"
    "  Left, Right         back or forward 5 s, within the passage being heard\n"
    "  Page Up, Page Down  louder, quieter, in steps of 10 %\n"
    "  Ctrl+Up, Ctrl+Down  faster, slower, with the pitch kept: 0.5 to 3 times, kept for\n"
    "                      each story; a timed question never gives less time to answer\n"
    "                      than at 1x (the story waits at its end until that has passed)\n"
    "  F2                  more time to answer: 1.5, 2 or 3 times as long, or off\n"
    "  F3                  the sleep timer: 15, 30, 45, 60 minutes, the end of this\n"
    "                      chapter, or off; then the sound fades and the story pauses\n"
    "  F1                  the spoken help; any key stops it\n"
    "  F4, Alt+X, Alt+F4   quit\n"
    "  Ctrl+Alt+N, Ctrl+Alt+P\n"
    "                      for story authors: skip to the next event, or to the end of\n"
    "                      the current one\n"
    "\n"
    "Options:\n"
    "  -h, --help     print this help and exit\n"
    "      --version  print the version and exit\n"
    "Qt's own options, such as -platform NAME, are taken as well.\n"
    "\n"
    "Files:\n"
    "  PROGRAM/Stories/    the stories that come with the player; PROGRAM is the folder of\n"
    "                      the morvane program file itself, /usr/lib/morvane when installed\n"
    "                      from the package\n"
    "  PROGRAM/Welcome.mp3, PROGRAM/Help.mp3, PROGRAM/Cues/\n"
    "                      the welcome, the spoken help and the player's short sounds\n"
    "  $XDG_DATA_HOME/morvane/Stories/\n"
    "                      the listener's own stories, by default\n"
    "                      ~/.local/share/morvane/Stories; made on the first start when\n"
    "                      missing\n"
    "  $XDG_CONFIG_HOME/morvane/settings\n"
    "                      the volume, the speed last chosen and more time to answer,\n"
    "                      kept for the next run; by default\n"
    "                      ~/.config/morvane/settings\n"
    "  $XDG_STATE_HOME/morvane/\n"
    "                      the place kept in each story, one file per story, and each\n"
    "                      story's speed beside it; by default\n"
    "                      ~/.local/state/morvane\n";

// The options Qt takes from the command line itself (QGuiApplication, QApplication and the X11
// platform), written with one dash or two. Those of `kQtValueOptions` take the next argument
// as their value unless it is given with "=".
const char* const kQtFlags[] = {"reverse", "widgetcount", "nograb",
                                "dograb",  "sync",        "testability"};
const char* const kQtValueOptions[] = {"platform",
                                       "platformpluginpath",
                                       "platformtheme",
                                       "plugin",
                                       "qwindowgeometry",
                                       "qwindowicon",
                                       "qwindowtitle",
                                       "session",
                                       "display",
                                       "geometry",
                                       "title",
                                       "icon",
                                       "name",
                                       "style",
                                       "stylesheet",
                                       "qmljsdebugger",
                                       "dialogs",
                                       "fontengine"};

// How many arguments from `argv[i]` Qt takes as one of its options: 0 when it is none of them.
int QtOptionLength(int argc, char** argv, int i) {
    // One or two leading dashes are skipped, so "-platform" and "--platform" both give the name
    // "platform".
    const char* name = argv[i] + (std::strncmp(argv[i], "--", 2) == 0 ? 2 : 1);
    const char* equals = std::strchr(name, '=');
    // For "--platform=xcb" the name length stops at "=" and is 8, so only the part before "=" is
    // compared.
    const std::size_t length = equals ? static_cast<std::size_t>(equals - name) : std::strlen(name);
    const auto is = [&](const char* option) {
        return std::strlen(option) == length && std::strncmp(name, option, length) == 0;
    };
    for (const char* flag : kQtFlags)
        if (is(flag) && !equals)
            return 1;
    for (const char* option : kQtValueOptions)
        if (is(option))
            return equals || i + 1 >= argc ? 1 : 2;
    return 0;
}

} // namespace

std::optional<int> AnswerInfoOptions(int argc, char** argv, std::ostream& out, std::ostream& err) {
    // A first pass over every argument, so --help or --version wins even when an unknown option
    // comes before it.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            out << kUsage << kAbout;
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            // MORVANE_VERSION is a string literal joined here at compile time.
            out << "morvane " MORVANE_VERSION "\n";
            return 0;
        }
    }
    // The loop advances by each option's length, so a value such as the "xcb" in "-platform xcb"
    // is stepped over and never checked as an option.
    for (int i = 1; i < argc;) {
        // A lone "-" and any argument without a leading dash are not options and pass here; they
        // are left for StoryArgument.
        if (argv[i][0] != '-' || argv[i][1] == '\0') {
            ++i;
            continue;
        }
        const int taken = QtOptionLength(argc, argv, i);
        if (taken == 0) {
            // Exit status 2, the usual one for a usage error; the player does not start.
            err << "morvane: unknown option '" << argv[i] << "'\n"
                << kUsage << "Try 'morvane --help' for the keys and options.\n";
            return 2;
        }
        i += taken;
    }
    // No answer was printed and nothing was refused, so the caller goes on to start Qt and the
    // player.
    return std::nullopt;
}

std::string StoryArgument(int argc, char** argv) {
    // Walks the arguments the same way AnswerInfoOptions does. Example: "morvane -platform
    // offscreen story.xml" skips two arguments at i=1 and returns story.xml made absolute.
    for (int i = 1; i < argc;) {
        // A lone "-" counts as a story here, just as it passes the option check.
        if (argv[i][0] != '-' || argv[i][1] == '\0') {
            std::error_code failed;
            const std::filesystem::path absolute = std::filesystem::absolute(argv[i], failed);
            // If the path cannot be made absolute, the argument is returned as it was given.
            return failed ? std::string(argv[i]) : absolute.string();
        }
        const int taken = QtOptionLength(argc, argv, i);
        // An unknown option moves on by one argument, though AnswerInfoOptions has already refused
        // such a command line.
        i += taken == 0 ? 1 : taken;
    }
    return "";
}
