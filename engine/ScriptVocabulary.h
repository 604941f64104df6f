#pragma once

// The words of the story script, compared byte for byte with letter case significant.
namespace vocab {
inline constexpr const char* story = "story";
inline constexpr const char* fileversion = "fileversion";
inline constexpr const char* options = "options";
inline constexpr const char* eventStartSound = "event_startsound";
inline constexpr const char* eventEndSound = "event_endsound";
inline constexpr const char* eventKeyPressSound = "event_keypresssound";
inline constexpr const char* chapter = "chapter";
inline constexpr const char* name = "name";
inline constexpr const char* mediatrack = "mediatrack";
inline constexpr const char* audiofile = "audiofile";
inline constexpr const char* event = "event";
inline constexpr const char* timestart = "timestart";
inline constexpr const char* timefinish = "timefinish";
inline constexpr const char* type = "type";
inline constexpr const char* choice = "choice";
inline constexpr const char* input = "input";
inline constexpr const char* action = "action";
inline constexpr const char* mfile = "mfile";
inline constexpr const char* chapternodename = "chapternodename";
inline constexpr const char* eventnodename = "eventnodename";

// Event types.
inline constexpr const char* savepoint = "savepoint";
inline constexpr const char* branch = "branch";
inline constexpr const char* marker = "marker";

// Action types.
inline constexpr const char* play = "play";
inline constexpr const char* die = "die";
inline constexpr const char* resume = "resume";
inline constexpr const char* gotoAction = "goto";

// Special values.
inline constexpr const char* pause = "pause";
inline constexpr const char* timeout = "TIMEOUT";
inline constexpr const char* anyInput = "*";
} // namespace vocab

// A branch whose finish time is not above this waits for a key with the track paused.
inline constexpr double pauseThreshold = 0.001;
