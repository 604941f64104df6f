#pragma once

#include <memory>
#include <string>

class TiXmlDocument;
class TiXmlElement;

// One story: the parsed script, where playback stands in it, and the key window of a branch.
//
// The object produces no sound and reads no clock. Everything it does to the world goes through
// the twelve protected output operations, whose own bodies do nothing; a subclass binds them to
// real channels (the player) or records them (tests, tools). Time comes in as `storyTime`,
// written by the caller before each `Tick`.
//
// Failures are boolean results; the text of the last one stays in `lastError` until another
// failure replaces it. Nothing here throws or shows anything.
//
// Element handles (TiXmlElement*) point into `document` and are valid until the next `Load` or
// `Reset`, which deletes the document and nulls every handle in the same call.
class AudioClassStoryT {
public:
    AudioClassStoryT();
    virtual ~AudioClassStoryT();
    AudioClassStoryT(const AudioClassStoryT&) = delete;
    AudioClassStoryT& operator=(const AudioClassStoryT&) = delete;

    // Resets, parses and checks the script at `path`. True when it parsed and has a `story`
    // with `options` and a non-empty `fileversion`. The three event sounds are opened on the
    // way, before the version test.
    bool Load(std::string path);
    // Opens the first chapter's track at 0 and plays it. Call only after a successful Load.
    bool StartFirstChapter();
    // One step of the timeline at `storyTime`: at most one event begins per call.
    void Tick();
    // A key text ("A".."Z", "Sp", "Cr", or the character typed). Accepted only while a branch
    // window is open; the first key of a waiting window also resumes the main track.
    bool TakeInput(const std::string& text);
    // Moves the track to the current event's start and passes over the event. Always true.
    bool SkipEvent();
    // Moves the track to the current event's finish time. Always true.
    bool SkipToEventFinish();
    // The die action: stops the main track and changes nothing else. Always true.
    bool StopStory();
    // Jumps to the place recorded by the last save point; false when there is none.
    bool RestoreSavepoint();

    float storyTime = 0; // seconds on the current chapter's track, written before each Tick

    const std::string& LastError() const { return lastError; }

protected:
    // Output operations. Only OpenStoryTrack's result is read by the story.
    virtual bool OpenStoryTrack(std::string path);
    virtual bool SeekStoryTrack(float seconds);
    virtual bool PlayStoryTrack(bool play);
    virtual void ClearKeyDisplay();
    virtual bool PlayAuxSound(std::string path, bool pauseStory);
    virtual bool OpenStartSound(std::string path);
    virtual bool OpenEndSound(std::string path);
    virtual bool OpenKeyPressSound(std::string path);
    virtual void PlayStartSound();
    virtual void PlayEndSound();
    virtual void PlayKeyPressSound();
    virtual void StopPlayback();

    // Loading and chapters.
    void Reset();
    bool CheckStory(TiXmlDocument* doc);
    bool FindFirstChapter();
    bool StartChapter();
    bool FindMediaTrack();
    bool OpenChapterAudio();
    bool OpenEventSounds();
    void FirstEvent();
    void ReadEventWindow();
    void SetLastError(std::string message);
    std::string ResolveMediaPath(const std::string& name) const;

    // Timeline.
    void BeginEvent();
    void BeginBranch();
    void PassSavepoint();
    void PassMarker();
    void EndBranch(bool evaluate);
    void NextEvent(TiXmlElement* after);

    // Choices and actions.
    bool EvaluateChoices(TiXmlElement* branch);
    bool TryChoice(TiXmlElement* choice);
    bool RunActions(TiXmlElement* choice);
    bool RunAction(TiXmlElement* action);
    bool RunPlayAction(TiXmlElement* action);
    bool RunGotoAction(TiXmlElement* action);
    bool GotoByName(std::string chapterName, std::string eventName);
    TiXmlElement* FindChapter(const std::string& wantedName) const;
    TiXmlElement* FindEvent(TiXmlElement* targetChapter, const std::string& wantedName) const;
    bool JumpToEvent(TiXmlElement* targetChapter, TiXmlElement* targetEvent, bool atStart);

    std::unique_ptr<TiXmlDocument> document; // the parsed script; owned
    std::string storyPath;
    std::string storyFolder; // folder part of storyPath, no trailing separator
    std::string fileVersion;
    TiXmlElement* storyNode = nullptr;
    TiXmlElement* optionsNode = nullptr;
    TiXmlElement* chapterNode = nullptr;
    TiXmlElement* mediaTrackNode = nullptr;
    std::string inputText; // last key accepted in the open branch window; "" for none
    std::string eventType;
    float eventStart = -1;  // seconds; -1 after Reset, 0 when no event is current
    float eventFinish = -1; // seconds; as eventStart
    TiXmlElement* eventNode = nullptr;
    bool branchOpen = false;
    bool awaitingInput = false; // only ever true while branchOpen
    std::string lastError;
    TiXmlElement* savedChapterNode = nullptr;
    TiXmlElement* savedEventNode = nullptr;

private:
    // Reset without its output operation, for construction and destruction.
    void ClearStory();
    // Set during a branch's choice search when the story must not move on past the branch:
    // a die action stopped it, or a goto entered an existing chapter but found no event to
    // play (the jump failed, or the chapter has none).
    bool holdAfterBranch = false;
};
