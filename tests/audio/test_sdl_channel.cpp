#include "AudioFile.h"
#include "ChannelContract.h"
#include "ManualEventQueue.h"
#include "SdlAudio.h"
#include "SdlChannels.h"
#include "SineWave.h"
#include "StoryChannels.h"
#include "TempFolder.h"

#include <SDL2/SDL_mixer.h>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// The real channels on SDL's silent "dummy" driver, which mixes in real time. Its pacing is
// coarse, so nothing here asserts timing: waits are bounded and only wait for something to
// happen.

namespace {

using namespace std::chrono_literals;

constexpr auto patience = 5s; // a bound for every wait, never an expected duration
// The mixer's large device, for the main track, closes only after a few seconds of quiet.
constexpr auto largeDevicePatience = 10s;

// The main track, a short sound on the mixer, and one on the quick device.
enum class Kind { Music, Sound, Quick };

std::string KindName(Kind kind) {
    return kind == Kind::Music ? "Music" : kind == Kind::Sound ? "Sound" : "Quick";
}

// The fixture files, made once per process.
class Fixtures {
public:
    static const Fixtures& Get() {
        static const Fixtures fixtures;
        return fixtures;
    }
    std::string operator/(const std::string& name) const { return folder / name; }
    bool haveMp3 = false;
    bool haveOgg = false;
    bool haveFlacAndOpus = false;

private:
    Fixtures() {
        WriteSineWav(folder / "tone.wav", 1000);
        WriteSineWav(folder / "short.wav", 150);
        WriteSineWav(folder / "wav-named.mp3", 150);
        // A header claiming 256 channels once crashed the music loader with a division by zero.
        WriteSineWav(folder / "256-channels.wav", 150);
        std::fstream(folder / "256-channels.wav", std::ios::in | std::ios::out | std::ios::binary)
            .seekp(22)
            .write("\x00\x01", 2);
        // A rate of 1 Hz once made a few hundred bytes load as minutes of converted sound.
        WriteSineWav(folder / "1-hz.wav", 150);
        std::fstream(folder / "1-hz.wav", std::ios::in | std::ios::out | std::ios::binary)
            .seekp(24)
            .write("\x01\x00\x00\x00", 4);
        std::string noise(3000, '\0');
        unsigned state = 12345;
        for (char& c : noise) {
            state = state * 1103515245 + 12345;
            c = static_cast<char>((state >> 16) & 0x7f); // never an MP3 frame sync byte
        }
        folder.Write("noise.mp3", noise);
        folder.Write("empty.mp3");
        folder.Write("tiny.mp3", std::string("\0\0\0\0\0\0\xf3\x84\xa0\x12U", 11));
        folder.Write("folder.mp3/inside.txt");
        haveMp3 = Sox("short.mp3", 0.2) && Sox("tone.mp3", 1.0) && Sox("quiet.mp3", 0.3, 0.4) &&
                  Sox("steps.mp3", 1.0, 0.5, " : synth 1 sine 700 vol 0.5");
        // Content that neither SDL's WAV reader nor the MPEG decoder takes: the mixer's own.
        haveOgg = Sox("tone.ogg", 1.0);
        const std::string opus = "opusenc --quiet '" + (folder / "tone.wav") + "' '" +
                                 (folder / "tone.opus") + "' >/dev/null 2>&1";
        haveFlacAndOpus = Sox("tone.flac", 1.0) && std::system(opus.c_str()) == 0;
        // As loud as quiet.mp3, well below full scale: at full volume nothing clips.
        WriteSineWav(folder / "quiet.wav", 300);
    }
    // A 440 Hz tone, then what `more` adds (sox's ":" chains a further sound after it).
    bool Sox(const std::string& name, double seconds, double gain = 1,
             const std::string& more = "") {
        const std::string command = "sox -q -n -r 44100 -c 2 '" + (folder / name) + "' synth " +
                                    std::to_string(seconds) + " sine 440 vol " +
                                    std::to_string(gain) + more + " 2>/dev/null";
        return std::system(command.c_str()) == 0;
    }
    TempFolder folder;
};

class SdlTest : public testing::Test {
protected:
    void SetUp() override { setenv("SDL_AUDIODRIVER", "dummy", 1); }
};

// The contract on a real channel playing the tone from a file of the given type.
class SdlRig : public ContractRig {
public:
    SdlRig(Kind channelKind, const std::string& type) : kind(channelKind), tone("tone." + type) {
        channel = NewChannel();
        length = LongestSeek(*channel);
        channel.reset();
        channel = NewChannel(); // fresh: the cases start without a device
    }
    MediaChannel& Channel() override { return *channel; }
    std::string File(const std::string& name) override {
        return Fixtures::Get() / (name == "tone" ? tone : "noise.mp3");
    }
    // A decoder's idea of an MP3's length includes its padding; the channel refuses a seek
    // past its end, which tells its length without playing.
    int ToneLength() override { return length; }
    void RunToEnd() override {
        const int before = reports;
        ASSERT_TRUE(queue.DeliverUntil([&] { return reports > before; }, patience));
    }
    void Deliver() override { queue.DeliverAll(); }
    // What the mixer holds for the channel: the main track's voice of the music hook; otherwise
    // its mixer channel's, the first one for the only sound channel alive, or the quick
    // device's first voice.
    int Volume() override {
        int mixerVolume = 0;
        if (kind == Kind::Sound)
            mixerVolume = Mix_Volume(0, -1);
        else if (kind == Kind::Quick)
            mixerVolume = sdl_quick::Volume(0);
        else
            mixerVolume = sdl_stretch::Volume(sdl_stretch::trackVoice);
        return static_cast<int>(std::lround(mixerVolume * 100.0 / MIX_MAX_VOLUME));
    }

    ManualEventQueue queue;
    SdlAudio audio{queue.Poster()};
    std::unique_ptr<MediaChannel> channel;

private:
    std::unique_ptr<MediaChannel> NewChannel() {
        if (kind == Kind::Quick)
            return audio.NewQuickChannel();
        return kind == Kind::Music ? audio.NewMusicChannel() : audio.NewSoundChannel();
    }
    int LongestSeek(MediaChannel& probe) {
        EXPECT_TRUE(probe.Open(File("tone")));
        int accepted = 0;
        int refused = 10000;
        while (refused - accepted > 1) {
            const int middle = (accepted + refused) / 2;
            probe.SetPosition(middle);
            (probe.Position() == middle ? accepted : refused) = middle;
        }
        return accepted;
    }
    Kind kind;
    std::string tone;
    int length = 0;
};

class SdlChannelContract
    : public testing::TestWithParam<std::tuple<Kind, std::string, ContractCase>> {
protected:
    void SetUp() override { setenv("SDL_AUDIODRIVER", "dummy", 1); }
};

TEST_P(SdlChannelContract, Behaves) {
    const auto& [kind, type, contractCase] = GetParam();
    if (type == "mp3" && !Fixtures::Get().haveMp3)
        GTEST_SKIP() << "sox could not write an MP3 file";
    SdlRig rig(kind, type);
    RunContract(rig, contractCase);
}

// WAV main tracks take another road inside the music channel than MP3 ones.
INSTANTIATE_TEST_SUITE_P(Cases, SdlChannelContract,
                         testing::Combine(testing::Values(Kind::Music, Kind::Sound, Kind::Quick),
                                          testing::Values("mp3", "wav"),
                                          testing::ValuesIn(ContractCases())),
                         [](const auto& row) {
                             return KindName(std::get<0>(row.param)) + "_" +
                                    std::get<1>(row.param) + "_" + std::get<2>(row.param).name;
                         });

// Waits, bounded, until `channel` has played past `milliseconds`, delivering the queue as the
// main thread's loop does: a device opened by a play starts once the caller has returned.
bool PlaysPast(ManualEventQueue& queue, MediaChannel& channel, int milliseconds) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (channel.Position() <= milliseconds && std::chrono::steady_clock::now() < deadline) {
        queue.DeliverAll();
        std::this_thread::sleep_for(5ms);
    }
    return channel.Position() > milliseconds;
}

TEST_F(SdlTest, FilesThatCannotBeOpenedGiveFalseAndNoDevice) {
    ManualEventQueue queue;
    SdlAudio audio(queue.Poster());
    auto music = audio.NewMusicChannel();
    auto sound = audio.NewSoundChannel();
    // tiny.mp3, too short to tell its type, once leaked inside the mixer.
    for (const char* name : {"missing.mp3", "empty.mp3", "tiny.mp3", "256-channels.wav", "1-hz.wav",
                             "noise.mp3", "folder.mp3"}) {
        for (MediaChannel* channel : {music.get(), sound.get()}) {
            SCOPED_TRACE(name);
            ASSERT_TRUE(channel->Open(Fixtures::Get() / "tone.wav"));
            EXPECT_FALSE(channel->Open(Fixtures::Get() / name));
            EXPECT_EQ(channel->Mode(), ChannelMode::NoDevice);
            EXPECT_FALSE(channel->Play());
        }
    }
}

TEST_F(SdlTest, DecoderIsChosenByContentSoMp3AndMislabelledWavPlayToTheirEnd) {
    const auto& files = Fixtures::Get();
    std::vector<std::string> names = {"wav-named.mp3"};
    if (files.haveMp3)
        names.push_back("short.mp3");
    ManualEventQueue queue;
    SdlAudio audio(queue.Poster());
    auto music = audio.NewMusicChannel();
    auto sound = audio.NewSoundChannel();
    int reports = 0;
    music->SetEndReport([&] { ++reports; });
    sound->SetEndReport([&] { ++reports; });
    for (const auto& name : names) {
        SCOPED_TRACE(name);
        for (MediaChannel* channel : {music.get(), sound.get()}) {
            ASSERT_TRUE(channel->Open(files / name));
            ASSERT_TRUE(channel->Play());
        }
        // Both at once: the main track and a short sound mix together.
        const int before = reports;
        ASSERT_TRUE(queue.DeliverUntil([&] { return reports == before + 2; }, patience));
        for (MediaChannel* channel : {music.get(), sound.get()}) {
            EXPECT_EQ(channel->Mode(), ChannelMode::Stopped);
            EXPECT_GT(channel->Position(), 100);
        }
    }
    if (!files.haveMp3)
        GTEST_SKIP() << "sox could not write an MP3 file";
}

TEST_F(SdlTest, LengthIsTheFilesWhicheverRoadItTakes) {
    struct Row {
        const char* name;
        int shortest, longest; // ms; an MP3 decoder counts its padding too
    };
    const auto& files = Fixtures::Get();
    std::vector<Row> rows = {{"tone.wav", 1000, 1000}, {"wav-named.mp3", 150, 150}};
    if (files.haveMp3)
        rows.push_back({"tone.mp3", 1000, 1100});
    ManualEventQueue queue;
    SdlAudio audio(queue.Poster());
    for (Kind kind : {Kind::Music, Kind::Sound}) {
        auto channel = kind == Kind::Music ? audio.NewMusicChannel() : audio.NewSoundChannel();
        for (const Row& row : rows) {
            SCOPED_TRACE(KindName(kind) + " " + row.name);
            ASSERT_TRUE(channel->Open(files / row.name));
            EXPECT_GE(channel->Length(), row.shortest);
            EXPECT_LE(channel->Length(), row.longest);
        }
    }
    if (!files.haveMp3)
        GTEST_SKIP() << "sox could not write an MP3 file";
}

TEST_F(SdlTest, PositionAdvancesFromWhereASeekLeftIt) {
    ManualEventQueue queue;
    SdlAudio audio(queue.Poster());
    for (Kind kind : {Kind::Music, Kind::Sound}) {
        SCOPED_TRACE(KindName(kind));
        auto channel = kind == Kind::Music ? audio.NewMusicChannel() : audio.NewSoundChannel();
        ASSERT_TRUE(channel->Open(Fixtures::Get() / "tone.wav"));
        channel->SetPosition(300);
        ASSERT_TRUE(channel->Play());
        EXPECT_GE(channel->Position(), 300);
        EXPECT_TRUE(PlaysPast(queue, *channel, 400));
        channel->Pause();
        const int paused = channel->Position();
        std::this_thread::sleep_for(50ms);
        EXPECT_EQ(channel->Position(), paused) << "a paused channel stands still";
        channel->Play();
        EXPECT_TRUE(PlaysPast(queue, *channel, paused + 50));
        channel->Stop();
    }
}

// The mixer's MP3 decoder complains on standard error at seeks into speech, whose frames lean
// on the ones before them; the player's seeks are ordinary, so nothing may be written.
TEST_F(SdlTest, SeeksInAnMp3WriteNothingToStandardError) {
    ManualEventQueue queue;
    SdlAudio audio(queue.Poster());
    auto channel = audio.NewMusicChannel();
    ASSERT_TRUE(channel->Open(MORVANE_SAMPLES_DIR "/Stories/Castle/gate.mp3"));
    TempFolder folder;
    const std::string captured = folder.Write("stderr");
    std::fflush(stderr);
    const int saved = dup(2);
    const int file = open(captured.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(file, 0);
    dup2(file, 2);
    for (int at = 0; at < 35000; at += 700) {
        channel->SetPosition(at);
        channel->Play();
        std::this_thread::sleep_for(30ms);
        queue.DeliverAll();
    }
    channel->Stop();
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    close(file);
    std::ifstream written(captured);
    const std::string text{std::istreambuf_iterator<char>(written), {}};
    EXPECT_EQ(text, "");
}

// The devices cost nothing while nothing plays on them: each closes once the caller that left
// it silent has returned (here: once the queue is delivered), and opens for the next play.
TEST_F(SdlTest, EachDeviceIsClosedWhileNothingPlaysOnItAndOpensForThePlayThatStarts) {
    ManualEventQueue queue;
    SdlAudio audio(queue.Poster());
    auto music = audio.NewMusicChannel();
    auto sound = audio.NewSoundChannel();
    auto quick = audio.NewQuickChannel();
    int reports = 0;
    for (MediaChannel* channel : {music.get(), sound.get(), quick.get()}) {
        channel->SetEndReport([&reports] { ++reports; });
        ASSERT_TRUE(
            channel->Open(Fixtures::Get() / (channel == music.get() ? "tone.wav" : "short.wav")));
    }
    queue.DeliverAll();
    EXPECT_EQ(audio.MixerBufferFrames(), 0) << "nothing has played";
    EXPECT_FALSE(audio.QuickDeviceOpen());

    ASSERT_TRUE(sound->Play());
    const int small = audio.MixerBufferFrames();
    EXPECT_GT(small, 0);
    ASSERT_TRUE(music->Play());
    const int large = audio.MixerBufferFrames();
    EXPECT_GT(large, small) << "the main track takes a larger buffer";
    EXPECT_EQ(sound->Mode(), ChannelMode::Playing) << "the short sound goes on on the new device";
    // SDL's silent driver opens one device at a time: the quick sound is mixed on the mixer's.
    ASSERT_TRUE(quick->Play());
    EXPECT_EQ(quick->Mode(), ChannelMode::Playing);
    EXPECT_EQ(audio.MixerBufferFrames(), large);

    ASSERT_TRUE(queue.DeliverUntil([&] { return reports == 2; }, patience));
    queue.DeliverAll();
    EXPECT_FALSE(audio.QuickDeviceOpen()) << "its sound has ended";
    EXPECT_EQ(audio.MixerBufferFrames(), large) << "the track still plays";
    music->Pause();
    EXPECT_TRUE(
        queue.DeliverUntil([&] { return audio.MixerBufferFrames() == 0; }, largeDevicePatience))
        << "a paused track plays nothing";
    music->Stop();
    queue.DeliverAll();
    EXPECT_EQ(reports, 3) << "one report for each play, however often its device opened";
}

// A track paused at a question keeps its large device, which answers the key after what it
// holds; a pause or a stop that the listener hears at once closes it as soon as the caller has
// returned, and the track goes on from its place on a new one.
TEST_F(SdlTest, APauseOrStopHeardAtOnceClosesTheTracksDeviceAndThePlayGoesOnFromItsPlace) {
    ManualEventQueue queue;
    SdlAudio audio(queue.Poster());
    auto music = audio.NewMusicChannel();
    ASSERT_TRUE(music->Open(Fixtures::Get() / "tone.wav"));
    ASSERT_TRUE(music->Play());
    ASSERT_TRUE(PlaysPast(queue, *music, 200));
    const int large = audio.MixerBufferFrames();
    for (bool hushed : {false, true}) {
        SCOPED_TRACE(hushed ? "hushed" : "paused");
        music->Pause();
        if (hushed)
            music->Hush();
        queue.DeliverAll();
        EXPECT_EQ(audio.MixerBufferFrames(), hushed ? 0 : large);
        const int paused = music->Position();
        ASSERT_TRUE(music->Play());
        EXPECT_EQ(audio.MixerBufferFrames(), large);
        EXPECT_GE(music->Position(), paused - 1);
        EXPECT_TRUE(PlaysPast(queue, *music, paused + 100));
    }
    music->Stop();
    queue.DeliverAll();
    EXPECT_EQ(audio.MixerBufferFrames(), 0) << "a stop is heard at once";
    ASSERT_TRUE(music->Play());
    music->SetPosition(0); // a seek stops and plays on: no new device
    ASSERT_TRUE(music->Play());
    queue.DeliverAll();
    EXPECT_EQ(audio.MixerBufferFrames(), large);
    music->Stop();
}

std::atomic<std::int64_t> soundFrames{0};

// Counts the mixed frames that hold sound, on either device's thread.
void CountSoundFrames(void*, Uint8* stream, int bytes) {
    const auto* samples = reinterpret_cast<const Sint16*>(stream);
    std::int64_t frames = 0;
    for (int i = 0; i + 1 < bytes / 2; i += 2)
        frames += samples[i] != 0 || samples[i + 1] != 0;
    soundFrames.fetch_add(frames);
}

// A play started after its device slept is mixed whole from its first buffer; a play paused
// while its device slept goes on from where it paused, nothing mixed twice or left out. Each
// road once: the track as the mixer's music and as a chunk, a short sound on the mixer and one
// on the quick device.
TEST_F(SdlTest, AfterItsDeviceSleptAPlayIsMixedWholeAndAPausedOneGoesOnFromItsPlace) {
    struct Road {
        Kind kind;
        const char* file;
    };
    std::vector<Road> roads = {
        {Kind::Music, "tone.wav"}, {Kind::Sound, "tone.wav"}, {Kind::Quick, "tone.wav"}};
    if (Fixtures::Get().haveMp3)
        roads.push_back({Kind::Music, "tone.mp3"});
    ManualEventQueue queue;
    SdlAudio audio(queue.Poster());
    Mix_SetPostMix(CountSoundFrames, nullptr);
    SdlAudio::ObserveQuickMix(CountSoundFrames, nullptr);
    constexpr int pauseAfterMs = 300;
    // A place is kept in whole milliseconds: a play goes on within one of where it paused,
    // either way (44 frames); twice that, for the sine's zero crossings in the part played
    // twice or left out count as no sound. The main track's position runs up to a buffer
    // (4,096 frames) ahead of what is mixed: none of that may be left out.
    constexpr std::int64_t tolerance = 88;
    for (const Road& road : roads) {
        SCOPED_TRACE(KindName(road.kind) + " " + road.file);
        std::unique_ptr<MediaChannel> channel = road.kind == Kind::Music ? audio.NewMusicChannel()
                                                : road.kind == Kind::Sound
                                                    ? audio.NewSoundChannel()
                                                    : audio.NewQuickChannel();
        int reports = 0;
        channel->SetEndReport([&reports] { ++reports; });
        ASSERT_TRUE(channel->Open(Fixtures::Get() / road.file));
        auto asleep = [&] { return audio.MixerBufferFrames() == 0 && !audio.QuickDeviceOpen(); };
        auto playToTheEnd = [&](bool pauseOnTheWay) {
            EXPECT_TRUE(queue.DeliverUntil(asleep, largeDevicePatience));
            soundFrames.store(0);
            reports = 0;
            channel->SetPosition(0);
            EXPECT_TRUE(channel->Play());
            if (pauseOnTheWay) {
                EXPECT_TRUE(PlaysPast(queue, *channel, pauseAfterMs));
                channel->Pause();
                const int pausedAt = channel->Position();
                EXPECT_TRUE(queue.DeliverUntil(asleep, largeDevicePatience));
                EXPECT_EQ(channel->Position(), pausedAt);
                EXPECT_TRUE(channel->Play());
                // But for the millisecond that a place's byte offset may round away.
                EXPECT_GE(channel->Position(), pausedAt - 1);
            }
            EXPECT_TRUE(queue.DeliverUntil([&] { return reports == 1; }, patience));
            EXPECT_EQ(channel->Position(), channel->Length());
            // The end is reported while the last buffer is mixed, before it is counted; a
            // closed device has mixed all it will.
            EXPECT_TRUE(queue.DeliverUntil(asleep, largeDevicePatience));
            EXPECT_EQ(reports, 1);
            return soundFrames.load();
        };
        const std::int64_t whole = playToTheEnd(false);
        const std::int64_t fileFrames = channel->Length() * 44100LL / 1000;
        // A first buffer left out would be 4,096 frames, 9 % of the tone; the MP3's padding
        // plays as silence, 2 %.
        EXPECT_GT(whole, fileFrames * 95 / 100) << "frames mixed with sound of " << fileFrames;
        EXPECT_LE(whole, fileFrames + 44);
        EXPECT_NEAR(playToTheEnd(true), whole, tolerance);
    }
    SdlAudio::ObserveQuickMix(nullptr, nullptr);
    Mix_SetPostMix(nullptr, nullptr);
}

TEST_F(SdlTest, EndReportsRunOnTheThreadThatDeliversTheQueue) {
    ManualEventQueue queue;
    SdlAudio audio(queue.Poster());
    auto music = audio.NewMusicChannel();
    auto sound = audio.NewSoundChannel();
    std::vector<std::thread::id> threads;
    for (MediaChannel* channel : {music.get(), sound.get()}) {
        channel->SetEndReport([&] { threads.push_back(std::this_thread::get_id()); });
        ASSERT_TRUE(channel->Open(Fixtures::Get() / "short.wav"));
        channel->Play(); // ends by itself, on the audio thread
    }
    ASSERT_TRUE(queue.DeliverUntil([&] { return threads.size() == 2; }, patience));
    music->Open(Fixtures::Get() / "tone.wav");
    music->Play();
    music->Stop(); // ends inside the halt, on this thread
    EXPECT_EQ(threads.size(), 2u) << "not inside Stop";
    queue.DeliverAll();
    ASSERT_EQ(threads.size(), 3u);
    for (auto id : threads)
        EXPECT_EQ(id, std::this_thread::get_id());
}

TEST_F(SdlTest, StoryChannelsPauseTheMainTrackForAnAuxSoundUntilItEnds) {
    ManualEventQueue queue;
    SdlAudio audio(queue.Poster());
    StoryChannels channels(audio.NewChannelSet());
    ASSERT_TRUE(channels.OpenStoryTrack(Fixtures::Get() / "tone.wav"));
    channels.PlayStoryTrack(true);
    ASSERT_TRUE(channels.PlayAuxSound(Fixtures::Get() / "short.wav", true));
    EXPECT_EQ(channels.MediaPlayer().Mode(), ChannelMode::Paused);
    ASSERT_TRUE(queue.DeliverUntil(
        [&] { return channels.MediaPlayer().Mode() == ChannelMode::Playing; }, patience));
    EXPECT_FALSE(channels.auxPausedStory);
    channels.StopAllChannels();
}

TEST_F(SdlTest, SevenChannelsPlayAtOnceAndAnEighthIsRefused) {
    ManualEventQueue queue;
    SdlAudio audio(queue.Poster());
    EXPECT_THROW(SdlAudio(queue.Poster()), std::runtime_error);
    auto set = audio.NewChannelSet();
    auto cue = audio.NewCueChannel();
    auto spare = audio.NewSoundChannel();
    EXPECT_THROW(audio.NewMusicChannel(), std::logic_error);
    EXPECT_THROW(audio.NewAuxChannel(), std::logic_error);
    EXPECT_THROW(audio.NewSoundChannel(), std::logic_error);
    EXPECT_THROW(audio.NewCueChannel(), std::logic_error);
    // Two channels sharing a mixer channel or a voice would cut each other off, and the one cut
    // off would never report.
    std::vector<MediaChannel*> all = {set.mediaPlayer.get(),
                                      set.mediaPlayerAux.get(),
                                      set.mediaPlayerStartEvent.get(),
                                      set.mediaPlayerEndEvent.get(),
                                      set.mediaPlayerKeyPress.get(),
                                      cue.get(),
                                      spare.get()};
    std::vector<int> reports(all.size());
    for (std::size_t i = 0; i < all.size(); ++i) {
        all[i]->SetEndReport([&reports, i] { ++reports[i]; });
        ASSERT_TRUE(all[i]->Open(Fixtures::Get() / "short.wav"));
    }
    for (MediaChannel* channel : all)
        ASSERT_TRUE(channel->Play());
    EXPECT_TRUE(queue.DeliverUntil(
        [&] { return std::count(reports.begin(), reports.end(), 1) == 7; }, patience));
    queue.DeliverAll();
    EXPECT_EQ(reports, std::vector<int>(7, 1));
    set.mediaPlayerKeyPress.reset();
    EXPECT_NE(audio.NewSoundChannel(), nullptr);
}

// Sum of the squares of every sample the device mixed while a channel of `kind`, set to
// `percent` before it opened `file`, played the file once to its end. SDL's "disk" driver
// writes the mix to a file instead of a sound card.
double RenderedEnergy(Kind kind, const std::string& file, int percent) {
    TempFolder folder;
    const std::string output = folder / "mix.raw";
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", output.c_str(), 1);
    {
        ManualEventQueue queue;
        SdlAudio audio(queue.Poster());
        EXPECT_FALSE(audio.Silent());
        auto channel = kind == Kind::Music ? audio.NewMusicChannel() : audio.NewSoundChannel();
        int reports = 0;
        channel->SetEndReport([&] { ++reports; });
        channel->SetVolume(percent);
        EXPECT_TRUE(channel->Open(file));
        EXPECT_TRUE(channel->Play());
        EXPECT_TRUE(queue.DeliverUntil([&] { return reports == 1; }, patience));
    }
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    unsetenv("SDL_DISKAUDIOFILE");
    std::ifstream in(output, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
    double energy = 0;
    for (std::size_t at = 0; at + 1 < bytes.size(); at += 2) {
        std::int16_t sample;
        std::memcpy(&sample, &bytes[at], sizeof sample);
        energy += static_cast<double>(sample) * sample;
    }
    return energy;
}

TEST_F(SdlTest, HalfTheVolumeMixesTheSoundAtHalfItsAmplitude) {
    const auto& files = Fixtures::Get();
    std::vector<std::pair<Kind, std::string>> rows = {{Kind::Music, "quiet.wav"},
                                                      {Kind::Sound, "quiet.wav"}};
    if (files.haveMp3)
        rows.emplace_back(Kind::Music, "quiet.mp3");
    for (const auto& [kind, name] : rows) {
        SCOPED_TRACE(KindName(kind) + " " + name);
        const double full = RenderedEnergy(kind, files / name, 100);
        const double half = RenderedEnergy(kind, files / name, 50);
        ASSERT_GT(full, 0);
        // The same sound, so the energies' ratio is the square of the amplitudes' ratio
        // whatever silence the device wrote around it.
        EXPECT_NEAR(std::sqrt(half / full), 0.5, 0.1);
    }
    if (!files.haveMp3)
        GTEST_SKIP() << "sox could not write an MP3 file";
}

// The mix the device made while a sound channel played `file` once from `fromMs` to its end,
// as mono samples of full scale 1, and the device's rate: SDL's "disk" driver writes the mix to
// a file in real time instead of to a sound card.
struct Mix {
    std::vector<double> samples;
    int rate = 0;
    int lengthMs = 0; // the channel's
};

Mix RenderedPlay(const std::string& file, int fromMs) {
    TempFolder folder;
    const std::string output = folder / "mix.raw";
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", output.c_str(), 1);
    Mix mix;
    Uint16 format = 0;
    int channels = 0;
    {
        ManualEventQueue queue;
        SdlAudio audio(queue.Poster());
        Mix_QuerySpec(&mix.rate, &format, &channels);
        auto channel = audio.NewSoundChannel();
        int reports = 0;
        channel->SetEndReport([&] { ++reports; });
        EXPECT_TRUE(channel->Open(file));
        mix.lengthMs = channel->Length();
        channel->SetPosition(fromMs);
        EXPECT_TRUE(channel->Play());
        EXPECT_TRUE(queue.DeliverUntil([&] { return reports == 1; }, patience));
    }
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    unsetenv("SDL_DISKAUDIOFILE");
    std::ifstream in(output, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
    const bool isFloat = format == AUDIO_F32SYS;
    EXPECT_TRUE(isFloat || format == AUDIO_S16SYS) << "a device format this test cannot read";
    const std::size_t sampleBytes = isFloat ? 4 : 2;
    const std::size_t frameBytes = sampleBytes * static_cast<std::size_t>(channels);
    for (std::size_t at = 0; frameBytes > 0 && at + frameBytes <= bytes.size(); at += frameBytes) {
        double sum = 0;
        for (int c = 0; c < channels; ++c) {
            if (isFloat) {
                float value;
                std::memcpy(&value, &bytes[at + c * sampleBytes], sizeof value);
                sum += value;
            } else {
                std::int16_t value;
                std::memcpy(&value, &bytes[at + c * sampleBytes], sizeof value);
                sum += value / 32768.0;
            }
        }
        mix.samples.push_back(sum / channels);
    }
    return mix;
}

// Power of one frequency in `count` samples from `at` (Goertzel).
double TonePower(const Mix& mix, std::size_t at, std::size_t count, double hertz) {
    const double coefficient = 2 * std::cos(2 * M_PI * hertz / mix.rate);
    double previous = 0, beforePrevious = 0;
    for (std::size_t i = at; i < at + count && i < mix.samples.size(); ++i) {
        const double next = mix.samples[i] + coefficient * previous - beforePrevious;
        beforePrevious = previous;
        previous = next;
    }
    return previous * previous + beforePrevious * beforePrevious -
           coefficient * previous * beforePrevious;
}

// An MP3 short sound is decoded while it plays. Started at a place far past what was decoded
// when it opened, it plays from that place, with nothing missing, to its end. steps.mp3 is a
// second of 440 Hz, then a second of 700 Hz.
TEST_F(SdlTest, StreamedSoundPlaysFromItsPlaceWithoutGapsToItsEnd) {
    if (!Fixtures::Get().haveMp3)
        GTEST_SKIP() << "sox could not write an MP3 file";
    constexpr int fromMs = 1300;
    const Mix mix = RenderedPlay(Fixtures::Get() / "steps.mp3", fromMs);
    ASSERT_GT(mix.rate, 0);
    ASSERT_GT(mix.lengthMs, 2000);
    const std::size_t block = static_cast<std::size_t>(mix.rate) / 100; // 10 ms
    auto loud = [&](std::size_t at) {
        double peak = 0;
        for (std::size_t i = at; i < at + block && i < mix.samples.size(); ++i)
            peak = std::max(peak, std::abs(mix.samples[i]));
        return peak > 0.1;
    };
    std::size_t first = 0;
    while (first < mix.samples.size() && !loud(first))
        first += block;
    ASSERT_LT(first, mix.samples.size()) << "nothing was heard";
    std::size_t end = first;
    while (end < mix.samples.size() && loud(end))
        end += block;
    for (std::size_t at = end; at < mix.samples.size(); at += block)
        EXPECT_FALSE(loud(at)) << "a gap " << (at - first) * 1000 / mix.rate << " ms in";
    const int heardMs = static_cast<int>((end - first) * 1000 / mix.rate);
    EXPECT_NEAR(heardMs, mix.lengthMs - fromMs, 30);
    const std::size_t window = static_cast<std::size_t>(mix.rate) / 20; // 50 ms
    EXPECT_GT(TonePower(mix, first + block, window, 700),
              10 * TonePower(mix, first + block, window, 440))
        << "the play did not start at its place";
}

// What the tools are told a file's length is, is the length every channel plays: asked
// without a device, as the tools ask, and again of an open device. The tools count without SDL,
// through the decoders the mixer uses for MP3, Ogg Vorbis, Opus and FLAC and a WAV reader of
// their own.
TEST_F(SdlTest, AudioFileSecondsIsTheLengthEveryChannelPlays) {
    const auto& files = Fixtures::Get();
    std::vector<std::string> names = {"tone.wav", "short.wav", "wav-named.mp3"};
    if (files.haveMp3)
        names.insert(names.end(), {"tone.mp3", "short.mp3", "steps.mp3"});
    if (files.haveOgg)
        names.emplace_back("tone.ogg");
    if (files.haveFlacAndOpus)
        names.insert(names.end(), {"tone.flac", "tone.opus"});
    std::map<std::string, std::optional<double>> told;
    for (const std::string& name : names)
        told[name] = AudioFileSeconds(files / name);
    for (const char* refused : {"missing.mp3", "empty.mp3", "tiny.mp3", "256-channels.wav",
                                "1-hz.wav", "noise.mp3", "folder.mp3"}) {
        SCOPED_TRACE(refused);
        EXPECT_FALSE(AudioFileSeconds(files / refused));
    }
    EXPECT_EQ(Mix_QuerySpec(nullptr, nullptr, nullptr), 0) << "a device was left open";

    ManualEventQueue queue;
    SdlAudio audio(queue.Poster());
    for (Kind kind : {Kind::Music, Kind::Sound}) {
        auto channel = kind == Kind::Music ? audio.NewMusicChannel() : audio.NewSoundChannel();
        for (const std::string& name : names) {
            SCOPED_TRACE(KindName(kind) + " " + name);
            ASSERT_TRUE(told[name].has_value());
            ASSERT_TRUE(channel->Open(files / name));
            // Decoding a whole short sound at another rate than the device's, the mixer loses
            // its last milliseconds (Opus decodes at 48 kHz only); the length told is the
            // stream's, which the main track plays and reports.
            const bool resampled = kind == Kind::Sound && name.ends_with(".opus");
            EXPECT_NEAR(channel->Length(), *told[name] * 1000, resampled ? 5 : 1);
            EXPECT_EQ(AudioFileSeconds(files / name), told[name]);
        }
    }
    EXPECT_NE(Mix_QuerySpec(nullptr, nullptr, nullptr), 0) << "the open device was closed";
    if (!files.haveMp3 || !files.haveOgg || !files.haveFlacAndOpus)
        GTEST_SKIP() << "sox or opusenc could not write an MP3, Ogg, FLAC or Opus file";
}

TEST(SdlAudio, WithoutASoundDeviceSaysSoOncePlaysOnSilentlyAndTriesAgain) {
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    ManualEventQueue queue;
    testing::internal::CaptureStderr();
    auto audio = std::make_unique<SdlAudio>(queue.Poster());
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(audio->Silent());
    EXPECT_NE(said.find("no sound device"), std::string::npos) << said;
    std::vector<std::pair<bool, std::string>> reports;
    audio->SetHeardReport(
        [&reports](bool heard, const std::string& why) { reports.emplace_back(heard, why); });
    EXPECT_TRUE(reports.empty()) << "reported through the queue, not at once";
    queue.DeliverAll();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_FALSE(reports[0].first);
    EXPECT_NE(reports[0].second.find("no-such-driver"), std::string::npos) << reports[0].second;

    // The track plays on silently while the tries fail, and on the device found once one opens:
    // found without a sound started, and from where it was.
    TempFolder folder;
    WriteSineWav(folder / "long.wav", 10000);
    auto track = audio->NewMusicChannel();
    auto key = audio->NewQuickChannel();
    ASSERT_TRUE(track->Open(folder / "long.wav"));
    ASSERT_TRUE(key->Open(Fixtures::Get() / "tone.wav"));
    ASSERT_TRUE(track->Play());
    EXPECT_TRUE(PlaysPast(queue, *track, 2500)) << "past a failed try";
    EXPECT_EQ(reports.size(), 1u) << "said again while nothing changed";
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    ASSERT_TRUE(key->Play());
    testing::internal::CaptureStderr();
    const int before = track->Position();
    const bool found = queue.DeliverUntil([&reports] { return reports.size() == 2; }, patience);
    said = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(found);
    EXPECT_TRUE(reports[1].first);
    EXPECT_EQ(reports[1].second, "");
    EXPECT_FALSE(audio->Silent());
    EXPECT_NE(said.find("sound device found"), std::string::npos) << said;
    EXPECT_GE(track->Position(), before);
    EXPECT_TRUE(PlaysPast(queue, *track, track->Position() + 200));
    EXPECT_TRUE(
        queue.DeliverUntil([&key] { return key->Mode() == ChannelMode::Stopped; }, patience))
        << "the key-press sound playing at the change ends on the new device";
    key.reset();
    track.reset();
    audio.reset();
    EXPECT_EQ(reports.size(), 2u);
    // The next device tries the real drivers again.
    SdlAudio next(queue.Poster());
    EXPECT_FALSE(next.Silent());
}

} // namespace
