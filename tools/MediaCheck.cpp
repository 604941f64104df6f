/*
 * Checks the story's media files beside the script: the three event sounds in the options, each
 * chapter's track, each play action's file, and the ShortInfo.mp3 preview. CheckMedia runs these
 * checks in that order. Each named file goes through CheckMediaName, which tries the exact path
 * first and falls back to FindMediaFile, warning when only that lookup finds it. A missing or
 * refused file is reported only when the caller passes a consequence text, and tracks pass none.
 * TrackSeconds uses the same lookup to give a chapter track's length.
 */
#include "AudioFile.h"
#include "CheckContext.h"
#include "MediaPath.h"
#include "ScriptValues.h"
#include "ScriptVocabulary.h"

#include <filesystem>
#include <tinyxml.h>

namespace {

bool IsFile(const std::string& path) {
    // The error_code overload keeps a permission or path error from throwing; such a path simply
    // counts as no file.
    std::error_code ignored;
    return std::filesystem::is_regular_file(path, ignored);
}

// The found path as the author would write it beside the script.
std::string AsWritten(const CheckContext& context, const std::string& found) {
    // rfind at position 0 is a prefix test. With an empty folder the prefix is "", and found comes
    // back whole. Example: folder "story" and found "story/Music/a.mp3" give "Music/a.mp3".
    const std::string prefix = context.folder.empty() ? "" : context.folder + "/";
    return found.rfind(prefix, 0) == 0 ? found.substr(prefix.size()) : found;
}

// This player finds a file written with other letter case or with "\" for "/", but a file
// system that takes names as written does not; say so before the story moves. `whenUnplayable`
// says what the player does without the file; "" leaves a missing or refused file to the
// chapter-start error.
void CheckMediaName(CheckContext& context, const TiXmlBase* place, const std::string& name,
                    const std::string& whenUnplayable) {
    const std::string resolved = JoinMediaPath(context.folder, name);
    // found starts as the exact path, so a file present as written skips the lookup but is still
    // checked for refusal below.
    std::optional<std::string> found = resolved;
    if (!IsFile(resolved)) {
        found = FindMediaFile(resolved);
        if (found) {
            // The reason is judged from the written name alone: any backslash is reported as the
            // slash case, even if letter case differs too.
            const bool slashes = name.find('\\') != std::string::npos;
            context.Warn(place, "media-file",
                         "media file '" + name + "' exists only as '" + AsWritten(context, *found) +
                             "' (" + (slashes ? "'\\' written for '/'" : "other letter case") +
                             "); write the name as it is on disk");
        }
    }
    if (whenUnplayable.empty()) {
        return;
    }
    // found is empty only when the exact path is not a regular file and FindMediaFile also found
    // nothing.
    if (!found) {
        context.Warn(place, "media-file",
                     "media file '" + name + "' does not exist beside the script; " +
                         whenUnplayable);
    } else if (const std::string refusal = ChannelRefusal(*found); !refusal.empty()) {
        context.Warn(place, "media-file",
                     "media file '" + name + "' cannot be played: " + refusal + "; " +
                         whenUnplayable);
    }
}

void CheckEventSounds(CheckContext& context) {
    const TiXmlElement* options = context.story->FirstChildElement(vocab::options);
    for (const char* sound :
         {vocab::eventStartSound, vocab::eventEndSound, vocab::eventKeyPressSound}) {
        const TiXmlElement* element = options ? options->FirstChildElement(sound) : nullptr;
        const std::string name = ChildText(options, sound);
        if (!name.empty()) {
            CheckMediaName(context, element, name, "the player beeps instead");
        }
    }
}

void CheckTracksAndPlays(CheckContext& context) {
    for (const TiXmlElement* chapter : context.chapters) {
        const TiXmlElement* track = chapter->FirstChildElement(vocab::mediatrack);
        const std::string trackName = ChildText(track, vocab::audiofile);
        if (!trackName.empty()) {
            // A track that is not there at all is an error of the chapter's start.
            CheckMediaName(context, track->FirstChildElement(vocab::audiofile), trackName, "");
        }
        for (const TiXmlElement* event : Children(chapter, vocab::event)) {
            const std::string type = ChildText(event, vocab::type);
            // Play actions under savepoint and marker events are not checked at all.
            if (type == vocab::savepoint || type == vocab::marker) {
                continue;
            }
            for (const TiXmlElement* choice : Children(event, vocab::choice)) {
                for (const TiXmlElement* action : Children(choice, vocab::action)) {
                    if (AttributeText(action, vocab::type) != vocab::play) {
                        continue;
                    }
                    const std::string file = AttributeText(action, vocab::mfile);
                    // An empty mfile gets its own warning and never reaches the lookup.
                    if (file.empty()) {
                        context.Warn(action, "media-file",
                                     "play action names no file (mfile); nothing plays");
                    } else {
                        CheckMediaName(context, action, file,
                                       "nothing plays and the story does not pause");
                    }
                }
            }
        }
    }
}

} // namespace

// Gives nullopt for a chapter with no track name, a name the lookup cannot find, or a file whose
// length AudioFileSeconds cannot give. Unlike CheckMediaName, it does not try the exact path
// before FindMediaFile.
std::optional<double> TrackSeconds(const CheckContext& context, const TiXmlElement* chapter) {
    const std::string name =
        ChildText(chapter->FirstChildElement(vocab::mediatrack), vocab::audiofile);
    if (name.empty()) {
        return std::nullopt;
    }
    const auto found = FindMediaFile(JoinMediaPath(context.folder, name));
    return found ? AudioFileSeconds(*found) : std::nullopt;
}

void CheckMedia(CheckContext& context) {
    CheckEventSounds(context);
    CheckTracksAndPlays(context);
    const std::string preview = JoinMediaPath(context.folder, "ShortInfo.mp3");
    if (IsFile(preview)) {
        // One that is there but does not play leaves the story's line as silent as none.
        std::string refusal = ChannelRefusal(preview);
        // A preview that ChannelRefusal accepts but whose length AudioFileSeconds cannot read is
        // still counted as unplayable.
        if (refusal.empty() && !AudioFileSeconds(preview)) {
            refusal = "no decoder takes it";
        }
        if (!refusal.empty()) {
            context.Warn(context.story, "short-info",
                         "'ShortInfo.mp3' cannot be played: " + refusal +
                             "; the story list has no preview to play for this story");
        }
        // When the exact file exists, the letter-case and slash lookup below is never reached.
        return;
    }
    // Reached only when the exact name is not a regular file. A hit here means the file differs in
    // case or slashes.
    if (const auto found = FindMediaFile(preview)) {
        context.Warn(context.story, "short-info",
                     "the preview exists only as '" + AsWritten(context, *found) +
                         "'; name it 'ShortInfo.mp3'");
    } else {
        context.Warn(context.story, "short-info",
                     "no 'ShortInfo.mp3' beside the script; the story list has no preview to "
                     "play for this story");
    }
}
