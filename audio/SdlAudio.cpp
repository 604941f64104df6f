#include "SdlAudio.h"

#include "PulseHush.h"
#include "SdlChannels.h"

#include <SDL2/SDL.h>
#include <dlfcn.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

// Which channel each mixer hook reaches: written on the main thread, read in the hooks.
std::array<std::atomic<SdlChannel::Shared*>, sdl_hooks::mixerChannels> soundTargets{};

std::atomic<bool> deviceOpen{false};
bool musicChannelLive = false;
bool auxChannelLive = false;
std::array<bool, sdl_hooks::soundChannels> soundChannelLive{};

void ChannelFinished(int channel) {
    if (channel < 0 || channel >= sdl_hooks::mixerChannels)
        return;
    if (SdlChannel::Shared* target = soundTargets[channel].load())
        SdlChannel::Finished(target);
}

constexpr int frequency = 44100;
// The sound server wakes once per buffer, and that, not the mixing, is nearly all that playing
// costs. While short sounds play alone, a sound started is heard within about 12 ms.
constexpr int smallFrames = 512;
// While the main track plays: 93 ms, an eighth of the wakes. What is started then is heard
// 0.1 to 0.2 s later, behind what the device holds, which the timeline's sounds do not mind:
// they are placed on the track (ChunkPlayer). The answers to keys that must come sooner play on
// a QuickSoundChannel.
constexpr int largeFrames = 4096;
// A device plays out two of its buffers as it closes, while the main thread waits: 186 ms for a
// large one, which closes only once nothing has played on it for this long, rather than while a
// listener is likely to press a key.
constexpr auto largeQuiet = std::chrono::seconds(3);
// While silent, how often the real drivers are tried again; while open, how often the device is
// checked for having been lost. A try costs a few milliseconds; an open device wakes far more
// often for its buffers.
constexpr auto watchPeriod = std::chrono::seconds(2);

// Posts a check to the main thread once a while has passed, from a thread of its own that
// otherwise sleeps.
class LateCheck {
public:
    LateCheck(PostToMainThread poster, std::function<void()> checkOnMain)
        : post(std::move(poster)), check(std::move(checkOnMain)), thread([this] { Run(); }) {}
    ~LateCheck() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            stop = true;
        }
        wake.notify_one();
        thread.join();
    }
    void Arm(std::chrono::steady_clock::duration after) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            due = std::chrono::steady_clock::now() + after;
        }
        wake.notify_one();
    }

private:
    void Run() {
        std::unique_lock<std::mutex> lock(mutex);
        while (!stop) {
            if (!due) {
                wake.wait(lock);
                continue;
            }
            if (wake.wait_until(lock, *due) == std::cv_status::timeout && due &&
                std::chrono::steady_clock::now() >= *due) {
                due.reset();
                post(check);
            }
        }
    }
    PostToMainThread post;
    std::function<void()> check;
    std::mutex mutex;
    std::condition_variable wake;
    std::optional<std::chrono::steady_clock::time_point> due;
    bool stop = false;
    std::thread thread; // last: it starts once the rest is made
};

// The mixer's SDL device, which sleeps (closed) while nothing it mixes plays. Closing it alone
// leaves the mixer open as far as the mixer knows, so that sounds still load and channels
// still pause, stop and set their volumes; but only the mixer's own opening gives a new device
// its mixing, so waking closes the mixer and opens it again. Main thread only.
struct MixerDevice {
    SDL_AudioDeviceID id = 0; // as SDL numbers it; 0 when it could not be told
    int frames = 0;           // per buffer; 0 while it sleeps
    std::vector<SdlChannel*> channels;
    SdlMusicChannel* track = nullptr; // the main track's channel
    PostToMainThread post;
    std::uint64_t owner = 0; // which SdlAudio made it: checks posted for an earlier one do nothing
    bool checkPosted = false;
    bool held = false;       // locked by the main thread until the running handler has returned
    bool hushWanted = false; // a play was stopped or paused that the listener hears stop at once
    bool dropped = false;    // its stream dropped at the server: it plays no more, and closes
    std::unique_ptr<LateCheck> late;
    std::unique_ptr<LateCheck> watch; // armed while silent or open
    SoundDevice::HeardReport heard;
};
MixerDevice mixer;

// SDL gives the devices it opens numbers from 2 up, to 16 at most.
std::vector<SDL_AudioDeviceID> OpenDevices() {
    std::vector<SDL_AudioDeviceID> open;
    for (SDL_AudioDeviceID id = 2; id <= 16; ++id) {
        if (SDL_GetAudioDeviceStatus(id) != SDL_AUDIO_STOPPED)
            open.push_back(id);
    }
    return open;
}

bool OpenMixerDevice(int frames) {
    mixer.id = 0;
    const std::vector<SDL_AudioDeviceID> before = OpenDevices();
    // No changes allowed: the format, in which loaded sounds are held, is the same at every
    // opening.
    pulse_hush::NameNextStream(pulse_hush::storyStream);
    if (Mix_OpenAudioDevice(frequency, AUDIO_S16SYS, 2, frames, nullptr, 0) != 0)
        return false;
    for (SDL_AudioDeviceID id : OpenDevices()) {
        if (std::find(before.begin(), before.end(), id) == before.end())
            mixer.id = id;
    }
    mixer.frames = frames;
    Mix_AllocateChannels(sdl_hooks::mixerChannels);
    Mix_ReserveChannels(sdl_hooks::mixerChannels);
    return true;
}

// Why the real drivers did not open, as SDL said.
std::string noDeviceWhy;

bool OpenMixer(int frames) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) < 0) {
        noDeviceWhy = SDL_GetError();
        return false;
    }
    if (OpenMixerDevice(frames))
        return true;
    noDeviceWhy = SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
}

void SayNoDevice() {
    std::cerr << "Morvane: no sound device (" << noDeviceWhy << "); playing on silently.\n";
}

bool OpenSilentMixer(int frames) {
    SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
    return OpenMixer(frames);
}

bool silentDriver = false;

void GoSilent(int frames) {
    SayNoDevice();
    sdl_quick::Close();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    silentDriver = true;
    OpenSilentMixer(frames);
}

void SayNothing(const char*, int, const char*, int, const char*, ...) {}

// Without a card, SDL's ALSA driver has the library print eight lines of complaint at each try:
// said once, at the first, not every two seconds. Loaded here and never let go, the library
// keeps its quiet handler (and its parsed configuration) while SDL loads and unloads it.
void QuietAlsa() {
    static void* const alsa = [] {
        void* library = dlopen("libasound.so.2", RTLD_LAZY);
        using SetHandler = int (*)(void (*)(const char*, int, const char*, int, const char*, ...));
        if (library != nullptr) {
            if (auto set =
                    reinterpret_cast<SetHandler>(dlsym(library, "snd_lib_error_set_handler")))
                set(SayNothing);
        }
        return library;
    }();
    (void)alsa;
}

// With the mixer closed: the real drivers once more, else the silent one again.
void TryRealDrivers(int frames) {
    QuietAlsa();
    sdl_quick::Close();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    SDL_ResetHint(SDL_HINT_AUDIODRIVER);
    if (OpenMixer(frames)) {
        silentDriver = false;
        std::cerr << "Morvane: sound device found (" << SDL_GetCurrentAudioDriver()
                  << "); playing on it.\n";
        pulse_hush::Connect();
        return;
    }
    OpenSilentMixer(frames);
}

// The track and the aux sound on a PulseAudio stream of their own (sdl_stretch), unless
// MORVANE_PULSE_TRACK=0 keeps them on the mixer's device, as for a measurement of that.
void MoveMusicRoads() {
    for (SdlChannel* channel : std::vector<SdlChannel*>(mixer.channels)) {
        if (auto* music = dynamic_cast<SdlMusicChannel*>(channel))
            music->MoveRoad();
    }
}

void TrackStreamLost(std::uint64_t owner) {
    if (!deviceOpen.load() || mixer.owner != owner)
        return;
    // Where each play stands is kept; the mixer's device takes them on, or finds the server
    // gone and goes silent.
    MoveMusicRoads();
    sdl_stretch::CloseStream();
}

void OpenTrackStream() {
    const char* wanted = std::getenv("MORVANE_PULSE_TRACK");
    if (wanted && std::string(wanted) == "0")
        return;
    const std::uint64_t owner = mixer.owner;
    if (sdl_stretch::OpenStream(mixer.post, [owner] { TrackStreamLost(owner); }))
        MoveMusicRoads();
}

void ReportHeard() {
    if (!mixer.post || !mixer.heard)
        return;
    mixer.post([report = mixer.heard, heard = !silentDriver,
                why = silentDriver ? noDeviceWhy : std::string()] { report(heard, why); });
}

// The device's thread waits in the lock, so that it closes only after this.
void Release() {
    if (!mixer.held)
        return;
    mixer.held = false;
    SDL_UnlockAudioDevice(mixer.id);
}

void Close() {
    Release();
    // SDL plays out what the device holds first.
    SDL_CloseAudioDevice(mixer.id);
    mixer.frames = 0;
    mixer.dropped = false;
}

void Sleep() {
    if (mixer.frames != 0 && mixer.id != 0)
        Close();
}

// What the running handler starts after the device opened comes in its first buffers, in the
// order it was started, rather than behind a buffer of the silence it began with.
void HoldUntilHandlerReturns() {
    if (mixer.id == 0 || !mixer.post)
        return;
    SDL_LockAudioDevice(mixer.id);
    mixer.held = true;
    const std::uint64_t owner = mixer.owner;
    mixer.post([owner] {
        if (deviceOpen.load() && mixer.owner == owner)
            Release();
    });
}

// The large device's stream, dropped at the server with what it holds unheard: the listener
// hears the track stop with the key, not two buffers later. The device can then only close.
void Drop() {
    if (mixer.dropped || mixer.frames != largeFrames)
        return;
    pulse_hush::Drop(pulse_hush::storyStream);
    mixer.dropped = true;
}

void Reopen(int frames) {
    const bool wasSilent = silentDriver;
    if (mixer.frames != 0 && mixer.id != 0)
        Close();
    for (SdlChannel* channel : mixer.channels) {
        if (channel->OnMixer())
            channel->BeforeReopen();
    }
    // Closing halts what the mixer holds; without the hooks, no play is taken for ended.
    sdl_hooks::Remove();
    Mix_CloseAudio();
    if (silentDriver) {
        TryRealDrivers(frames);
    } else if (!OpenMixerDevice(frames)) {
        // The sound server went away.
        noDeviceWhy = SDL_GetError();
        GoSilent(frames);
    }
    HoldUntilHandlerReturns();
    sdl_hooks::Install();
    sdl_quick::MixerReopened();
    if (silentDriver != wasSilent)
        sdl_quick::DriverChanged();
    for (SdlChannel* channel : mixer.channels) {
        if (channel->OnMixer())
            channel->AfterReopen();
    }
    if (wasSilent && !silentDriver)
        OpenTrackStream();
    if (silentDriver != wasSilent)
        ReportHeard();
    if (mixer.watch)
        mixer.watch->Arm(watchPeriod);
}

// On the main thread, every watchPeriod while silent or open.
void Watch() {
    if (silentDriver) {
        const bool sleeping = mixer.frames == 0;
        Reopen(sleeping ? smallFrames : mixer.frames);
        if (sleeping)
            sdl_device::Quieted();
    } else if (mixer.frames != 0 && mixer.id != 0 && !mixer.dropped &&
               SDL_GetAudioDeviceStatus(mixer.id) == SDL_AUDIO_STOPPED) {
        // SDL stops a device it lost; what was playing on it stands still.
        std::cerr << "Morvane: the sound device stopped; opening it again.\n";
        Reopen(mixer.frames);
    }
    if (silentDriver || mixer.frames != 0)
        mixer.watch->Arm(watchPeriod);
}

void CloseIdleDevices(bool quietLongEnough) {
    const bool quickBusy = sdl_quick::Busy();
    if (!quickBusy)
        sdl_quick::Close();
    const bool mixing = std::any_of(mixer.channels.begin(), mixer.channels.end(), [](auto* c) {
        return c->OnMixer() && c->Mode() == ChannelMode::Playing;
    });
    const bool hush = std::exchange(mixer.hushWanted, false);
    if (mixing || (quickBusy && sdl_quick::OnMixer()))
        return;
    if (hush)
        Drop();
    // A device that goes on is one that answers the next play at once, after what it holds: a
    // track paused at a question, with the key likely to come.
    if (mixer.frames == largeFrames && !quietLongEnough && !mixer.dropped) {
        if (mixer.late)
            mixer.late->Arm(largeQuiet);
        return;
    }
    // The listener's pause or stop: a new device answers the next play at once, before any
    // other key is likely.
    Sleep();
}

} // namespace

namespace sdl_device {

void Wake(SdlChannel& channel) {
    const bool track = &channel == mixer.track;
    if (mixer.frames != 0 && !mixer.dropped && (!track || mixer.frames == largeFrames))
        return;
    Reopen(track || mixer.frames == largeFrames ? largeFrames : smallFrames);
}

void WakeForQuickVoices() {
    if (mixer.frames == 0 || mixer.dropped)
        Reopen(mixer.frames == largeFrames ? largeFrames : smallFrames);
}

void Hush() {
    const bool mixing = std::any_of(mixer.channels.begin(), mixer.channels.end(), [](auto* c) {
        return c->OnMixer() && c->Mode() == ChannelMode::Playing;
    });
    // Nothing left to play on it: silent at once, rather than after what the handler does next.
    if (!mixing && !(sdl_quick::Busy() && sdl_quick::OnMixer()))
        Drop();
    HushIfQuiet();
}

void HushIfQuiet() {
    mixer.hushWanted = true;
    Quieted();
}

void LockMixer() {
    if (mixer.frames != 0 && mixer.id != 0)
        SDL_LockAudioDevice(mixer.id);
}

void UnlockMixer() {
    if (mixer.frames != 0 && mixer.id != 0)
        SDL_UnlockAudioDevice(mixer.id);
}

std::int64_t TrackLeadBytes() {
    return mixer.track ? mixer.track->LeadBytes() : 0;
}

int BufferFrames() {
    return mixer.frames;
}

// Later rather than at once: closing waits while the device plays out what it holds, and the
// handler running may be about to start something else.
void Quieted() {
    if (mixer.checkPosted || !mixer.post)
        return;
    mixer.checkPosted = true;
    const std::uint64_t owner = mixer.owner;
    mixer.post([owner] {
        if (!deviceOpen.load() || mixer.owner != owner)
            return;
        mixer.checkPosted = false;
        CloseIdleDevices(false);
    });
}

} // namespace sdl_device

namespace sdl_hooks {

// Setting a hook takes the mixer's lock, which the audio thread holds while it runs a hook:
// setting it again after the change waits out a hook still using the old target.
void SetSoundTarget(int mixerChannel, SdlChannel::Shared* shared) {
    soundTargets[mixerChannel].store(shared);
    Mix_ChannelFinished(ChannelFinished);
}

void Install() {
    Mix_ChannelFinished(ChannelFinished);
    sdl_stretch::Install();
}

void Remove() {
    Mix_ChannelFinished(nullptr);
}

} // namespace sdl_hooks

SdlAudio::SdlAudio(PostToMainThread poster) : post(std::move(poster)) {
    if (deviceOpen.exchange(true))
        throw std::runtime_error("the sound device is already open");
    // Without this the MP3 decoder is missing.
    Mix_Init(MIX_INIT_MP3 | MIX_INIT_OGG);
    silentDriver = false;
    // Open for a start: the welcome sound plays at once.
    if (!OpenMixer(smallFrames)) {
        SayNoDevice();
        silentDriver = true;
        if (!OpenSilentMixer(smallFrames)) {
            const std::string error = SDL_GetError();
            Mix_Quit();
            deviceOpen.store(false);
            throw std::runtime_error("cannot open a sound device: " + error);
        }
    }
    mixer.post = post;
    ++mixer.owner;
    mixer.checkPosted = false;
    const std::uint64_t owner = mixer.owner;
    mixer.late = std::make_unique<LateCheck>(post, [owner] {
        if (deviceOpen.load() && mixer.owner == owner)
            CloseIdleDevices(true);
    });
    mixer.watch = std::make_unique<LateCheck>(post, [owner] {
        if (deviceOpen.load() && mixer.owner == owner)
            Watch();
    });
    mixer.watch->Arm(watchPeriod);
    sdl_hooks::Install();
    pulse_hush::Connect();
    OpenTrackStream();
    // Sleeps if nothing has started by then.
    sdl_device::Quieted();
}

SdlAudio::~SdlAudio() {
    mixer.watch.reset();
    mixer.late.reset();
    sdl_stretch::CloseStream();
    sdl_quick::Close();
    Release();
    sdl_hooks::Remove();
    // A sleeping device is closed already.
    Mix_CloseAudio();
    mixer = {};
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    Mix_Quit();
    pulse_hush::Disconnect();
    if (silentDriver)
        SDL_ResetHint(SDL_HINT_AUDIODRIVER);
    deviceOpen.store(false);
}

bool SdlAudio::Silent() const {
    return silentDriver;
}

void SdlAudio::SetHeardReport(HeardReport report) {
    mixer.heard = std::move(report);
    if (silentDriver)
        ReportHeard();
}

int SdlAudio::MixerBufferFrames() const {
    return mixer.frames;
}

bool SdlAudio::QuickDeviceOpen() const {
    return sdl_quick::IsOpen();
}

void SdlAudio::ObserveQuickMix(QuickMixObserver observer, void* argument) {
    sdl_quick::SetObserver(observer, argument);
}

namespace {

// Frees a channel's slot when the channel goes; the device knows its channels while they live.
template <typename Channel> class Slotted : public Channel {
public:
    template <typename... Args>
    Slotted(bool& slotLive, Args&&... args) : Channel(std::forward<Args>(args)...), live(slotLive) {
        live = true;
        mixer.channels.push_back(this);
    }
    ~Slotted() override {
        live = false;
        std::erase(mixer.channels, static_cast<SdlChannel*>(this));
        if (static_cast<SdlChannel*>(this) == mixer.track)
            mixer.track = nullptr;
        sdl_device::Quieted();
    }

private:
    bool& live;
};

} // namespace

namespace {

struct DeviceFormat {
    int framesPerSecond = 0;
    int frameBytes = 0;
};

DeviceFormat QueryFormat() {
    DeviceFormat device;
    Uint16 format = 0;
    int channels = 0;
    Mix_QuerySpec(&device.framesPerSecond, &format, &channels);
    device.frameBytes = SDL_AUDIO_BITSIZE(format) / 8 * channels;
    return device;
}

} // namespace

std::unique_ptr<MediaChannel> SdlAudio::NewMusicChannel() {
    if (musicChannelLive)
        throw std::logic_error("the music channel is taken");
    const DeviceFormat device = QueryFormat();
    auto channel = std::make_unique<Slotted<SdlMusicChannel>>(
        musicChannelLive, post, sdl_stretch::trackVoice, device.framesPerSecond, device.frameBytes);
    mixer.track = channel.get();
    return channel;
}

std::unique_ptr<MediaChannel> SdlAudio::NewAuxChannel() {
    if (auxChannelLive)
        throw std::logic_error("the aux channel is taken");
    const DeviceFormat device = QueryFormat();
    return std::make_unique<Slotted<SdlMusicChannel>>(auxChannelLive, post, sdl_stretch::auxVoice,
                                                      device.framesPerSecond, device.frameBytes);
}

namespace {

std::unique_ptr<MediaChannel> NewMixerSoundChannel(const PostToMainThread& post,
                                                   bool placedOnTrack) {
    const DeviceFormat device = QueryFormat();
    for (int slot = 0; slot < sdl_hooks::soundChannels; ++slot) {
        if (!soundChannelLive[slot])
            return std::make_unique<Slotted<SdlSoundChannel>>(soundChannelLive[slot], post, slot,
                                                              device.framesPerSecond,
                                                              device.frameBytes, placedOnTrack);
    }
    throw std::logic_error("all five sound channels are taken");
}

} // namespace

std::unique_ptr<MediaChannel> SdlAudio::NewSoundChannel() {
    return NewMixerSoundChannel(post, false);
}

std::unique_ptr<MediaChannel> SdlAudio::NewQuickChannel() {
    const DeviceFormat device = QueryFormat();
    for (int slot = 0; slot < sdl_hooks::soundChannels; ++slot) {
        if (!soundChannelLive[slot])
            return std::make_unique<Slotted<QuickSoundChannel>>(
                soundChannelLive[slot], post, slot, device.framesPerSecond, device.frameBytes);
    }
    throw std::logic_error("all five sound channels are taken");
}

// The cues answer keys: on the quick device, heard at once, not behind what the track's large
// buffer holds.
std::unique_ptr<MediaChannel> SdlAudio::NewCueChannel() {
    return NewQuickChannel();
}

StoryChannels::Set SdlAudio::NewChannelSet() {
    StoryChannels::Set set;
    set.mediaPlayer = NewMusicChannel();
    set.mediaPlayerAux = NewAuxChannel();
    // What the timeline starts is heard where the track was when it started.
    set.mediaPlayerStartEvent = NewMixerSoundChannel(post, true);
    set.mediaPlayerEndEvent = NewMixerSoundChannel(post, true);
    set.mediaPlayerKeyPress = NewQuickChannel();
    return set;
}
