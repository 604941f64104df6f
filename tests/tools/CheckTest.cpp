/*
 * Tests the story-script checker end to end: each test writes a story folder with StoryFixture,
 * runs CheckScript on its story.xml through Check, and asserts on the returned Findings (rule,
 * severity, line, column, message). Script() wraps a body in a fixed, otherwise clean skeleton
 * whose script line numbers the cases rely on, and WriteMedia must run first so the files that
 * skeleton names exist beside it. Most tests are tables of cases, each given its own fresh folder
 * and a SCOPED_TRACE so a failure names its case. The last group drives RunCheckTool through
 * RunCheck, reading its exit status and the text it writes to two string streams.
 */
#include "CheckTool.h"
#include "ScriptCheck.h"
#include "StoryFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <sstream>
#include <vector>

namespace {

// A waiting branch whose every key ends the story, late in a 20 s track.
const std::string kEnding = "<event><timestart>19.5</timestart><timefinish>pause</timefinish>"
                            "<type>branch</type><choice><action type='die'/></choice></event>";

// Line 1 opens the story, line 2 names the event sounds, line 3 opens chapter 'one' on a 20 s
// track; `body` starts on line 4. The last chapter ends with kEnding.
std::string Script(const std::string& body) {
    return "<story fileversion='1'>\n"
           "<options><event_startsound>s.wav</event_startsound><event_endsound>s.wav"
           "</event_endsound><event_keypresssound>s.wav</event_keypresssound></options>\n"
           "<chapter name='one'><mediatrack><audiofile>a.wav</audiofile></mediatrack>\n" +
           body + "\n" + kEnding + "\n</chapter>\n</story>\n";
}

// A story folder with its track, event sound, a door sound and a preview, and two files the
// player's channels refuse.
void WriteMedia(const StoryFixture& dir) {
    // a.wav is 20 s long, the track length that the past-track-end and silent-window messages
    // quote. s.wav is the event sound Script's options name, door.wav the file the play actions
    // name, and ShortInfo.mp3 the preview the short-info rule looks for. No skeleton names
    // empty.wav (0 bytes) or short.wav (the 4 bytes of "RIFF"), and the clean-story test shows
    // such files draw no finding; cases that do name them expect the texts 'the file is empty' and
    // 'the file is 4 bytes long'.
    dir.Sine("a.wav", 20);
    dir.Sine("s.wav", 0.2);
    dir.Sine("door.wav", 1);
    dir.Sine("ShortInfo.mp3", 1);
    dir.Write("empty.wav", "");
    dir.Write("short.wav", "RIFF");
}

// Opens the timed branch 'ask' (2 to 4 s) and its first choice on key A, and leaves that choice
// open so a case can append actions; kEndBranch closes both. kBranch + kEndBranch alone leaves the
// choice without an action, which is the empty-choice case.
const std::string kBranch = "<event name='ask'><timestart>2</timestart><timefinish>4</timefinish>"
                            "<type>branch</type><choice><input>A</input>";
const std::string kEndBranch = "</choice></event>";

// The script is always saved as story.xml in the fixture folder, so media names in it resolve
// beside it, as the 'DIR/gone.wav' messages show.
Findings Check(const StoryFixture& dir, const std::string& script) {
    return CheckScript(dir.Write("story.xml", script));
}

// The body covers a play and a cross-chapter goto under key A, a choice on TIMEOUT, Sp and * that
// resumes, a marker, and a second chapter reached only by that goto. Script then appends kEnding
// to chapter 'two', which already dies at 1 s. None of this may draw a finding.
TEST(Check, ASoundStoryHasNoFindings) {
    StoryFixture dir;
    WriteMedia(dir);
    const Findings findings =
        Check(dir, Script(kBranch +
                          "<action type='play' mfile='door.wav'/><action type='goto' "
                          "chapternodename='two' eventnodename='w'/></choice>"
                          "<choice><input>TIMEOUT</input><input>Sp</input><input>*</input><action "
                          "type='resume'/></choice></event>\n"
                          "<event name='m'><timestart>5</timestart><type>marker</type></event>\n"
                          "</chapter><chapter name='two'><mediatrack><audiofile>a.wav</audiofile>"
                          "</mediatrack><event name='w'><timestart>1</timestart><timefinish>pause"
                          "</timefinish><type>branch</type><choice><action type='die'/></choice>"
                          "</event>"));
    // Raises one failure per finding, each printed in the tool's text form, so all unexpected
    // findings show at once.
    for (const auto& finding : findings) {
        ADD_FAILURE() << FormatText(finding);
    }
}

// The story object's own texts, at the element it was looking in.
TEST(Check, ErrorsAreTheStoryObjectsOwnTexts) {
    struct Case {
        const char* script;
        const char* message; // "DIR" stands for the story folder
        int line;
        int column;
        const char* rule;
    };
    // Each script breaks loading at one point and must give exactly one error, placed at the
    // element being read. Columns count from 1. In '<chapter><mediatrack><audiofile>' the 21
    // characters before audiofile put it at column 22, and in the first case '<options/>' (10
    // characters) puts the bad end tag at column 11. Rule 'load' covers the file and the story,
    // options and fileversion checks, 'start' the first chapter and 'chapter-start' a later one. A
    // refused media file gets its channel refusal text appended in parentheses.
    const Case cases[] = {
        {"<story fileversion='1'>\n<options/></stor>",
         "failed to create xml doc from file 'DIR/story.xml' (Error reading end tag.).", 2, 11,
         "load"},
        {"<tale fileversion='1'><options/></tale>", "story node not found in xml file", 1, 1,
         "load"},
        {"<story fileversion='1'>\n</story>", "options node not found in xml file", 1, 1, "load"},
        {"<story fileversion=''><options/></story>", "fileversion attribute not found in xml file",
         1, 1, "load"},
        {"<story fileversion='1'><options/></story>", "chapter node not found in xml file", 1, 1,
         "start"},
        {"<story fileversion='1'><options/>\n <chapter/></story>",
         "mediatrack node not found in xml file under chapter node", 2, 2, "start"},
        {"<story fileversion='1'><options/>\n<chapter><mediatrack audiofile='a.wav'/></chapter>"
         "</story>",
         "Mp3 media file is not specifued", 2, 10, "start"},
        {"<story fileversion='1'><options/>\n<chapter><mediatrack><audiofile>gone.wav</audiofile>"
         "</mediatrack></chapter></story>",
         "Failed to load media file 'DIR/gone.wav'.", 2, 22, "start"},
        {"<story fileversion='1'><options/><chapter><mediatrack><audiofile>a.wav</audiofile>"
         "</mediatrack></chapter>\n<chapter><mediatrack><audiofile>gone.wav</audiofile>"
         "</mediatrack></chapter></story>",
         "Failed to load media file 'DIR/gone.wav'.", 2, 22, "chapter-start"},
        {"<story fileversion='1'><options/>\n<chapter><mediatrack><audiofile>empty.wav</audiofile>"
         "</mediatrack></chapter></story>",
         "Failed to load media file 'DIR/empty.wav'. (the file is empty)", 2, 22, "start"},
        {"<story fileversion='1'><options/><chapter><mediatrack><audiofile>a.wav</audiofile>"
         "</mediatrack></chapter>\n<chapter><mediatrack><audiofile>short.wav</audiofile>"
         "</mediatrack></chapter></story>",
         "Failed to load media file 'DIR/short.wav'. (the file is 4 bytes long, shorter than any "
         "sound)",
         2, 22, "chapter-start"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        StoryFixture dir;
        WriteMedia(dir);
        std::string message = c.message;
        // Each fresh fixture has its own folder, so the placeholder is swapped per case. Only the
        // first occurrence is replaced, and no message holds more than one.
        if (const auto at = message.find("DIR"); at != std::string::npos) {
            message.replace(at, 3, dir.Dir());
        }
        const Findings findings = Check(dir, c.script);
        // Only errors are counted and compared; warnings are ignored here, and exactly one error
        // must come.
        int errors = 0;
        for (const auto& finding : findings) {
            if (finding.severity == Finding::Severity::Error) {
                ++errors;
                EXPECT_EQ(finding.message, message);
                EXPECT_EQ(finding.line, c.line);
                EXPECT_EQ(finding.column, c.column);
                EXPECT_EQ(finding.rule, c.rule);
            }
        }
        EXPECT_EQ(errors, 1);
    }
}

// Each fixture breaks one rule and nothing else: the one warning must come, alone.
TEST(Check, EachWarningKindOnce) {
    struct Case {
        const char* rule;
        std::string body; // lines 4 onwards of Script()
        int line;
        const char* message; // a part of the message
    };
    const Case cases[] = {
        {"event-type", "<event><timestart>1</timestart><type>Branch</type></event>", 4,
         "event type 'Branch' is not savepoint, branch or marker (did you mean 'branch'?); the "
         "story stands still at this event for good"},
        {"action-type", kBranch + "<action type='Resume'/>" + kEndBranch, 4,
         "action type 'Resume' is not play, die, resume or goto (did you mean 'resume'?)"},
        {"unknown-name", "<event><timeStart>1</timeStart><type>marker</type></event>", 4,
         "element 'timeStart' is not read inside 'event'; did you mean 'timestart'?"},
        {"unknown-name", "<event type='marker'><timestart>1</timestart><type>marker</type></event>",
         4, "'type' is read as a child element of 'event', not as an attribute"},
        {"unknown-name", "<Event><timestart>1</timestart><type>marker</type></Event>", 4,
         "element 'Event' is not read inside 'chapter'; did you mean 'event'?"},
        {"input-key",
         kBranch +
             "<action type='resume'/></choice><choice><input>a</input><action type='resume'/>" +
             kEndBranch,
         4,
         "input 'a' matches no key: keys give 'A' to 'Z', 'Sp', 'Cr' or one other character "
         "(did you mean 'A'?)"},
        {"input-key", kBranch + "<input>timeout</input><action type='resume'/>" + kEndBranch, 4,
         "(did you mean 'TIMEOUT'?)"},
        {"goto-target", kBranch + "<action type='goto' chapternodename='nowhere'/>" + kEndBranch, 4,
         "goto names chapter 'nowhere', which no chapter bears; no jump is made"},
        {"goto-target", kBranch + "<action type='goto' eventnodename='Ask'/>" + kEndBranch, 4,
         "goto names event 'Ask', which chapter 'one' does not hold (did you mean 'ask'?); the "
         "jump enters that chapter at its start"},
        {"media-file", kBranch + "<action type='play' mfile='Door.wav'/>" + kEndBranch, 4,
         "media file 'Door.wav' exists only as 'door.wav' (other letter case)"},
        {"media-file", kBranch + "<action type='play' mfile='gone.wav'/>" + kEndBranch, 4,
         "media file 'gone.wav' does not exist beside the script; nothing plays"},
        {"media-file", kBranch + "<action type='play' mfile='empty.wav'/>" + kEndBranch, 4,
         "media file 'empty.wav' cannot be played: the file is empty; nothing plays and the story "
         "does not pause"},
        {"branch-window",
         "<event><timestart>5</timestart><timefinish>4</timefinish><type>branch</type></event>", 4,
         "branch window is empty: timefinish 4 is not after timestart 5"},
        {"event-order",
         "<event><timestart>5</timestart><type>marker</type></event>\n"
         "<event name='early'><timestart>2</timestart><type>marker</type></event>",
         5, "event 'early' starts at 2 s, before the event above it (5 s)"},
        {"past-track-end",
         "<event name='late'><timestart>25</timestart><type>marker</type></event>\n</chapter>\n"
         "<chapter name='two'><mediatrack><audiofile>a.wav</audiofile></mediatrack>",
         4,
         "event 'late' starts at 25 s, but the chapter's track ends at 20 s; the story stands "
         "still before it"},
        {"past-track-end",
         "<event><timestart>18</timestart><timefinish>21.5</timefinish><type>branch</type></event>"
         "\n</chapter>\n<chapter name='two'><mediatrack><audiofile>a.wav</audiofile></mediatrack>",
         4, "branch window closes at 21.5 s, but the chapter's track ends at 20 s"},
        {"unreachable-chapter",
         "</chapter>\n<chapter name='two'><mediatrack><audiofile>a.wav</audiofile></mediatrack>", 5,
         "chapter 'two' can never be reached"},
        {"duplicate-name",
         "<event name='m'><timestart>1</timestart><type>marker</type></event>\n"
         "<event name='m'><timestart>2</timestart><type>marker</type></event>",
         5, "event name 'm' is used again in this chapter (first at line 4)"},
        {"duplicate-name",
         "<event><timestart>1</timestart><type>marker</type></event>\n</chapter>\n"
         "<chapter name='one'><mediatrack><audiofile>a.wav</audiofile></mediatrack>",
         6, "chapter name 'one' is used again (first at line 3)"},
        {"time-value", "<event><timestart>1:30</timestart><type>marker</type></event>", 4,
         "timestart '1:30' reads as 1"},
        {"event-order",
         "<event><timestart>5</timestart><timefinish>8</timefinish><type>branch</type></event>\n"
         "<event name='inside'><timestart>6</timestart><type>marker</type></event>",
         5,
         "event 'inside' starts at 6 s, inside the window of the branch above it (until 8 s); "
         "events act in document order, so it acts when that window closes"},
        {"repeated-element",
         "<event><timestart>1</timestart><type>marker</type><type>branch</type></event>", 4,
         "a second 'type' in this 'event' is not read: only the first one counts"},
        {"unread-choice",
         "<event><timestart>1</timestart><type>marker</type><choice><action type='die'/>"
         "</choice></event>",
         4, "a marker has no choices: only a branch's are read, so these never run"},
        {"action-attribute", kBranch + "<action type='resume' mfile='door.wav'/>" + kEndBranch, 4,
         "'mfile' is not read on a resume action; only a play action plays a file"},
        {"action-attribute",
         kBranch + "<action type='play' mfile='door.wav' chapternodename='one'/>" + kEndBranch, 4,
         "'chapternodename' is not read on a play action; only a goto action jumps"},
        {"empty-choice", kBranch + kEndBranch, 4,
         "choice has no action: when it matches, the search goes on to the choices after it"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        StoryFixture dir;
        WriteMedia(dir);
        const Findings findings = Check(dir, Script(c.body));
        // Any other finding fails the case, and the first finding is printed to show what came
        // instead. Messages are matched by substring, because each case holds only a part.
        ASSERT_EQ(findings.size(), 1u) << (findings.empty() ? "" : FormatText(findings[0]));
        EXPECT_EQ(findings[0].rule, c.rule);
        EXPECT_EQ(findings[0].severity, Finding::Severity::Warning);
        EXPECT_EQ(findings[0].line, c.line);
        EXPECT_NE(findings[0].message.find(c.message), std::string::npos) << findings[0].message;
    }
}

// A story ends by a die or by running out of its last chapter's track.
TEST(Check, ALastChapterWithoutDieEndsWhenItsTrackRunsOut) {
    const std::string two =
        "</chapter>\n<chapter name='two'><mediatrack><audiofile>a.wav</audiofile></mediatrack>";
    // A waiting branch in which key A dies. The cases show that a die under a single key in the
    // last chapter is enough to avoid the warning, while a jump back must cover every key.
    // back("") has a choice with no input, which matches whatever the key, so together with
    // back("<input>H</input>") every key jumps back.
    const std::string die = "<event><timestart>3</timestart><timefinish>pause</timefinish>"
                            "<type>branch</type><choice><input>A</input><action type='die'/>"
                            "</choice></event>";
    // One choice of a waiting branch that jumps back to chapter one; inputs as given.
    auto back = [](const std::string& inputs) {
        return "<event><timestart>3</timestart><timefinish>pause</timefinish><type>branch</type>"
               "<choice>" +
               inputs + "<action type='goto' chapternodename='one'/></choice></event>";
    };
    const struct {
        const char* what;
        std::string script;
        int line; // of the warning, 0 for none
        const char* chapter;
    } cases[] = {
        {"one chapter, no event",
         "<story fileversion='1'><options/>\n<chapter><mediatrack><audiofile>a.wav</audiofile>"
         "</mediatrack></chapter></story>",
         2, "chapter at line 2"},
        {"a die only before the last chapter",
         "<story fileversion='1'><options/>\n<chapter name='one'><mediatrack><audiofile>a.wav"
         "</audiofile></mediatrack>" +
             die + two + "</chapter></story>",
         3, "chapter 'two'"},
        {"a die in the last chapter",
         "<story fileversion='1'><options/>\n<chapter name='one'><mediatrack><audiofile>a.wav"
         "</audiofile></mediatrack>" +
             two + die + "</chapter></story>",
         0, ""},
        {"a last branch that jumps back whatever the key",
         "<story fileversion='1'><options/>\n<chapter name='one'><mediatrack><audiofile>a.wav"
         "</audiofile></mediatrack>" +
             die + two + back("<input>H</input>") + back("") + "</chapter></story>",
         0, ""},
        {"a last branch that jumps back for some keys only",
         "<story fileversion='1'><options/>\n<chapter name='one'><mediatrack><audiofile>a.wav"
         "</audiofile></mediatrack>" +
             die + two + back("<input>H</input>") + "</chapter></story>",
         3, "chapter 'two'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        StoryFixture dir;
        WriteMedia(dir);
        const Findings findings = Check(dir, c.script);
        int warnings = 0;
        // Only story-end findings are counted; other rules these scripts trigger are not this
        // test's concern.
        for (const auto& finding : findings) {
            if (finding.rule != "story-end") {
                continue;
            }
            ++warnings;
            EXPECT_EQ(finding.line, c.line);
            EXPECT_EQ(finding.severity, Finding::Severity::Warning);
            EXPECT_EQ(finding.message, std::string("the last ") + c.chapter +
                                           " has no die action: the story ends when its track "
                                           "runs out");
        }
        // Expects one warning when a line is given and none when it is 0.
        EXPECT_EQ(warnings, c.line != 0 ? 1 : 0);
    }
}

// The reader recurses per element: the checker must not parse what the player refuses.
TEST(Check, AScriptNestedBeyondTheReadersLimitIsRefusedUnread) {
    // 200000 unclosed '<a>' elements. Read by recursion, each level would take more stack, so the
    // checker must refuse the file as a load failure rather than descend into it.
    StoryFixture dir;
    std::string nested;
    for (int i = 0; i < 200000; ++i) {
        nested += "<a>";
    }
    const Findings findings = Check(dir, "<story fileversion='1'><options/>" + nested);
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(findings[0].rule, "load");
    // rfind at position 0 is a starts-with test. Only the fixed prefix is compared, since the
    // parser's own reason follows it.
    EXPECT_EQ(findings[0].message.rfind("failed to create xml doc from file '", 0), 0u);
}

// The story list plays the preview as the listener moves to the story: one that does not
// play is as silent as none.
TEST(Check, APreviewThatCannotPlayIsWarnedOf) {
    // Each content replaces the preview WriteMedia wrote. The player's channels refuse 0 and 3
    // bytes, while 64 bytes of 'x' get past the size check but no decoder accepts them.
    const struct {
        const char* what;
        std::string content;
        const char* message;
    } cases[] = {
        {"empty", "", "'ShortInfo.mp3' cannot be played: the file is empty"},
        {"too short", "ID3", "'ShortInfo.mp3' cannot be played: the file is 3 bytes long"},
        {"no sound", std::string(64, 'x'), "'ShortInfo.mp3' cannot be played: no decoder takes it"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        StoryFixture dir;
        WriteMedia(dir);
        dir.Write("ShortInfo.mp3", c.content);
        // Script("") is otherwise clean, so short-info must be the only finding.
        const Findings findings = Check(dir, Script(""));
        ASSERT_EQ(findings.size(), 1u);
        EXPECT_EQ(findings[0].rule, "short-info");
        EXPECT_NE(findings[0].message.find(c.message), std::string::npos) << findings[0].message;
    }
}

TEST(Check, MissingPreviewAndBackslashedNames) {
    StoryFixture dir;
    WriteMedia(dir);
    std::filesystem::remove(dir.Path("ShortInfo.mp3"));
    dir.Sine("sfx/door.wav", 1);
    const Findings findings =
        Check(dir, Script(kBranch + "<action type='play' mfile='sfx\\door.wav'/>" + kEndBranch));
    ASSERT_EQ(findings.size(), 2u);
    EXPECT_EQ(findings[0].rule, "short-info");
    EXPECT_EQ(findings[0].line, 1);
    EXPECT_EQ(findings[1].message, "media file 'sfx\\door.wav' exists only as 'sfx/door.wav' "
                                   "('\\' written for '/'); write the name as it is on disk");
}

// One in-process run of the check tool: its exit status and everything written to its output and
// error streams.
struct ToolRun {
    int status;
    std::string out;
    std::string err;
};

// RunCheckTool writes to the streams it is given; string streams let the test compare the exact
// text.
ToolRun RunCheck(const std::vector<std::string>& arguments) {
    std::ostringstream out;
    std::ostringstream err;
    const int status = RunCheckTool(arguments, out, err);
    return {status, out.str(), err.str()};
}

// Builds a library folder. Castle holds a clean script with its own media, Quirk a script whose
// only flaw is type 'Marker', and Castle/Old a broken script one level deeper. In Quirk's one-line
// script the type element begins at column 127, after 126 characters of story, options, chapter,
// mediatrack, event and timestart markup; that is the column both output forms report.
TEST(CheckTool, ExitStatusesAndOutputForms) {
    StoryFixture dir;
    WriteMedia(dir);
    const std::string sound = dir.Write("Castle/story.xml", Script(""));
    dir.Sine("Castle/a.wav", 20);
    dir.Sine("Castle/s.wav", 0.2);
    dir.Sine("Castle/ShortInfo.mp3", 1);
    const std::string warned = dir.Write(
        "Quirk/story.xml",
        "<story fileversion='1'><options/><chapter><mediatrack><audiofile>a.wav</audiofile>"
        "</mediatrack><event><timestart>1</timestart><type>Marker</type></event>" +
            kEnding + "</chapter></story>");
    dir.Sine("Quirk/a.wav", 20);
    dir.Sine("Quirk/ShortInfo.mp3", 1);
    dir.Write("Castle/Old/story.xml", "<broken");

    // A clean script exits 0 and prints nothing.
    EXPECT_EQ(RunCheck({sound}).status, 0);
    EXPECT_EQ(RunCheck({sound}).out, "");

    // Warnings alone still exit 0. The text form is 'file:line:column: warning: message [rule]',
    // one line per finding.
    const ToolRun quirk = RunCheck({warned});
    EXPECT_EQ(quirk.status, 0);
    EXPECT_EQ(quirk.out, warned +
                             ":1:127: warning: event type 'Marker' is not savepoint, branch or "
                             "marker (did you mean 'marker'?); the story stands still at this "
                             "event for good [event-type]\n");
    // --quiet drops warnings, and --format json prints one object per finding on its own line.
    EXPECT_EQ(RunCheck({"--quiet", warned}).out, "");
    EXPECT_EQ(RunCheck({"--format", "json", warned}).out,
              "{\"file\":\"" + warned +
                  "\",\"line\":1,\"column\":127,\"severity\":\"warning\",\"rule\":\"event-type\","
                  "\"message\":\"event type 'Marker' is not savepoint, branch or marker (did you "
                  "mean 'marker'?); the story stands still at this event for good\"}\n");

    // The library's scan: Castle and Quirk are found, Castle/Old is not entered.
    const ToolRun folder = RunCheck({dir.Dir()});
    // The summary goes to the error stream. Castle/Old's '<broken' script is not counted, so its
    // load error does not fail the scan.
    EXPECT_EQ(folder.status, 0);
    EXPECT_EQ(folder.err, "2 scripts: 0 errors, 1 warning\n");

    // A script without options is an error, so the status becomes 1; --quiet still prints errors.
    const std::string broken = dir.Write("Broken/story.xml", "<story fileversion='1'/>");
    const ToolRun failed = RunCheck({"--quiet", "--format", "json", dir.Dir()});
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(failed.out, "{\"file\":\"" + broken +
                              "\",\"line\":1,\"column\":1,\"severity\":\"error\",\"rule\":\"load\","
                              "\"message\":\"options node not found in xml file\"}\n");

    // Status 2 marks runs that check nothing: no argument, an unknown option or format, a path
    // that does not exist, or a folder holding no script.
    EXPECT_EQ(RunCheck({}).status, 2);
    EXPECT_EQ(RunCheck({"--colour", sound}).status, 2);
    EXPECT_EQ(RunCheck({"--format", "xml", sound}).status, 2);
    EXPECT_EQ(RunCheck({dir.Path("nothing-here")}).status, 2);
    EXPECT_EQ(RunCheck({dir.Path("Castle/Old")}).status, 1); // named directly, it is checked
    std::filesystem::create_directories(dir.Path("Empty"));
    EXPECT_EQ(RunCheck({dir.Path("Empty")}).status, 2);
}

} // namespace

namespace {

// A WAV file of 1 kHz tone at 8 kHz sampling, as stretches of (seconds, amplitude 0..1):
// an amplitude of 0 is silence.
std::string ToneWav(const std::vector<std::pair<double, double>>& stretches) {
    // Builds a mono 16-bit PCM WAV at 8000 samples per second. Each sample is amplitude × 32000 ×
    // sin(phase), and phase carries over from one stretch to the next, so the joins do not jump.
    // The step 2π·1000/8000 is π/4, a full cycle every 8 samples.
    std::string samples;
    double phase = 0;
    for (const auto& [seconds, amplitude] : stretches) {
        // Each stretch is rounded to whole samples: 0.05 s gives 400 and 20 s gives 160000.
        for (long i = 0; i < std::lround(seconds * 8000); ++i) {
            const auto value =
                static_cast<std::int16_t>(std::lround(amplitude * 32000 * std::sin(phase)));
            samples += StoryFixture::Le16(static_cast<std::uint16_t>(value));
            phase += 2 * 3.14159265358979 * 1000 / 8000;
        }
    }
    // Writes the 44-byte header. The RIFF size is 36 plus the data bytes. The format fields are
    // PCM (1), 1 channel, 8000 Hz, a byte rate of 16000 = 8000 × 2 bytes, block align 2 and 16
    // bits. For the 2 s reply, 16000 samples give 32000 data bytes.
    const auto bytes = static_cast<std::uint32_t>(samples.size());
    return "RIFF" + StoryFixture::Le32(36 + bytes) + "WAVEfmt " + StoryFixture::Le32(16) +
           StoryFixture::Le16(1) + StoryFixture::Le16(1) + StoryFixture::Le32(8000) +
           StoryFixture::Le32(16000) + StoryFixture::Le16(2) + StoryFixture::Le16(16) + "data" +
           StoryFixture::Le32(bytes) + samples;
}

// What a listener hears: the track under a timed window, and the track under a reply that a
// jump plays over. `track` is chapter one's a.wav (20 s); chapter 'two' plays b.wav.
TEST(Check, WarnsOfSilenceAfterAKeyAndOfTwoVoices) {
    using Stretches = std::vector<std::pair<double, double>>;
    const Stretches speech = {{20, 0.5}};
    // A second of tone, then six of silence, then tone again.
    const Stretches silentFrom2To8 = {{2, 0.5}, {6, 0}, {12, 0.5}};
    // Twelve 0.05 s blips, one every 0.5 s, fill the same 2 to 8 s as silentFrom2To8's gap but
    // never stay silent longer than 0.45 s. With the 2 s lead and the 12 s tail, the track is 20 s
    // long, like a.wav in the skeleton.
    Stretches ticking = {{2, 0.5}};
    for (int i = 0; i < 12; ++i) {
        ticking.push_back({0.05, 0.5});
        ticking.push_back({0.45, 0});
    }
    ticking.push_back({12, 0.5});
    const Stretches quiet = {{20, 0.02}}; // 28 dB below the reply
    // A timed branch over 2 to 8 s with no choices, left open so each case closes it with
    // '</event>'.
    const std::string window = "<event name='ask'><timestart>2</timestart><timefinish>8"
                               "</timefinish><type>branch</type>";
    // A reply, then the given ending action; inside a timed branch at 2 to 4 s.
    auto reply = [](const std::string& then) {
        // Marker 'q' at 1 s is where the goto back lands, so the track restarts from 1 s under the
        // reply. The branch at 2 to 4 s plays reply.wav on key A and then runs the case's action.
        return "<event name='q'><timestart>1</timestart><type>marker</type></event>\n"
               "<event name='ask'><timestart>2</timestart><timefinish>4</timefinish><type>"
               "branch</type><choice><input>A</input><action type='play' mfile='reply.wav'/>" +
               then + "</choice></event>";
    };
    // Appends chapter 'two' on b.wav with a marker at 1 s; Script then puts kEnding after it.
    const std::string two = "\n</chapter>\n<chapter name='two'><mediatrack><audiofile>b.wav"
                            "</audiofile></mediatrack><event name='w'><timestart>1</timestart>"
                            "<type>marker</type></event>";
    // track and trackTwo are written as a.wav and b.wav. An empty rule means neither silent-window
    // nor two-voices may appear.
    const struct {
        const char* what;
        Stretches track;
        Stretches trackTwo;
        std::string body;
        const char* rule; // "" for no finding
        const char* message;
    } cases[] = {
        {"a window silent for 6 s", silentFrom2To8, speech, window + "</event>", "silent-window",
         "event 'ask' is silent on the track from 2 to 8 s of its window (2 to 8 s); a key is "
         "answered only when the window closes, so the listener hears nothing for up to 6 s"},
        {"a window that ticks", ticking, speech, window + "</event>", "", ""},
        {"a window that closes past every number", silentFrom2To8, speech,
         "<event name='ask'><timestart>2</timestart><timefinish>1e39</timefinish><type>branch"
         "</type></event>",
         "silent-window", "is silent on the track from 2 to 8 s"},
        {"a waiting branch over silence", silentFrom2To8, speech,
         "<event><timestart>2</timestart><timefinish>pause</timefinish><type>branch</type>"
         "</event>",
         "", ""},
        {"a jump back into speech", speech, speech,
         reply("<action type='goto' eventnodename='q'/>"), "two-voices",
         "'reply.wav' (2 s) is heard over the track of chapter 'one' from 1 s, which is about as "
         "loud in the range of a voice: the goto after it plays the track again at once"},
        {"a jump to another chapter's quiet start", speech, quiet,
         reply("<action type='goto' chapternodename='two'/>") + two, "", ""},
        {"a jump to a question that waits at once", speech, speech,
         reply("<action type='goto' eventnodename='wait'/>") +
             "<event name='wait'><timestart>9</timestart><timefinish>pause</timefinish><type>"
             "branch</type></event>",
         "", ""},
        {"a reply, then the story goes on into speech", speech, speech,
         reply("<action type='resume'/>"), "two-voices",
         "from 4 s, which is about as loud in the range of a voice: the track goes on under it "
         "once the branch's end sound has ended"},
        {"a reply, then the story goes on into quiet",
         {{4, 0.5}, {16, 0.02}},
         speech,
         reply("<action type='resume'/>"),
         "",
         ""},
        {"a reply, then the end", speech, speech, reply("<action type='die'/>"), "", ""},
        {"a jump to a time that is no number", speech, speech,
         reply("<action type='goto' eventnodename='odd'/>") +
             "<event name='odd'><timestart>nan</timestart><type>marker</type></event>",
         "", ""},
        {"a reply as the chapter ends", speech, speech, reply("<action type='resume'/>") + two,
         "two-voices", "the next chapter starts its track at once"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        StoryFixture dir;
        WriteMedia(dir);
        dir.Write("a.wav", ToneWav(c.track));
        dir.Write("b.wav", ToneWav(c.trackTwo));
        // reply.wav is 2 s at amplitude 0.5, the '(2 s)' in the two-voices message and the level
        // the quiet stretches sit below.
        dir.Write("reply.wav", ToneWav({{2, 0.5}}));
        const Findings findings = Check(dir, Script(c.body));
        // Only the two listening rules are kept, and findings of other rules are ignored.
        std::vector<Finding> heard;
        for (const auto& finding : findings) {
            if (finding.rule == "silent-window" || finding.rule == "two-voices") {
                heard.push_back(finding);
            }
        }
        // An empty rule is detected by its first character. The text after << is built only when
        // the expectation fails, so front() is reached only when a finding is present.
        if (*c.rule == '\0') {
            EXPECT_TRUE(heard.empty()) << FormatText(heard.front());
            continue;
        }
        ASSERT_EQ(heard.size(), 1u);
        EXPECT_EQ(heard[0].rule, c.rule);
        EXPECT_NE(heard[0].message.find(c.message), std::string::npos) << heard[0].message;
    }
}

// A goto whose target is not there is an error only where no way through the story avoids it.
TEST(Check, AMissingGotoTargetIsAnErrorWhereNoWayAvoidsIt) {
    // A goto to a chapter that no chapter bears. Each case must give exactly one goto-target
    // finding. It is an error saying every way through the story comes to this goto only when all
    // paths reach it, and a warning otherwise.
    const std::string nowhere = "<action type='goto' chapternodename='nowhere'/>";
    // In 'every key and no key', key A's choice has no action, so the search goes on to the next
    // choice, whose lack of input takes every key and the timeout. In the second case a waiting
    // branch's '*' choice covers every way on. A key that avoids the goto, or an earlier branch
    // that can die or loop back to itself, leaves a way around it.
    const struct {
        const char* what;
        std::string body;
        bool error;
    } cases[] = {
        {"every key and no key", kBranch + "</choice><choice>" + nowhere + kEndBranch, true},
        {"a waiting branch's every key",
         "<event><timestart>2</timestart><timefinish>pause</timefinish><type>branch</type>"
         "<choice><input>*</input><action type='play' mfile='door.wav'/>" +
             std::string("<action type='goto' eventnodename='gone'/></choice></event>"),
         true},
        {"one key of several", kBranch + nowhere + kEndBranch, false},
        {"no key only", kBranch + "</choice><choice><input>TIMEOUT</input>" + nowhere + kEndBranch,
         false},
        {"after a branch that can end the story first",
         "<event><timestart>1</timestart><timefinish>pause</timefinish><type>branch</type>"
         "<choice><input>Q</input><action type='die'/></choice></event>\n" +
             kBranch + "</choice><choice>" + nowhere + kEndBranch,
         false},
        {"after a branch that can loop back for good",
         "<event name='loop'><timestart>1</timestart><timefinish>pause</timefinish><type>branch"
         "</type><choice><input>Q</input><action type='goto' eventnodename='loop'/></choice>"
         "</event>\n" +
             kBranch + "</choice><choice>" + nowhere + kEndBranch,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        StoryFixture dir;
        WriteMedia(dir);
        // Findings of other rules are skipped, such as the empty-choice warning that key A's
        // actionless choice draws.
        const Findings findings = Check(dir, Script(c.body));
        int gotos = 0;
        for (const auto& finding : findings) {
            if (finding.rule != "goto-target") {
                continue;
            }
            ++gotos;
            EXPECT_EQ(finding.severity,
                      c.error ? Finding::Severity::Error : Finding::Severity::Warning);
            EXPECT_EQ(finding.message.find("every way through the story comes to this goto") !=
                          std::string::npos,
                      c.error)
                << finding.message;
        }
        EXPECT_EQ(gotos, 1);
    }
}

} // namespace
