/*
 * Implements MediaChannel over functions in web-audio.js: the script side holds the buffers and
 * nodes, while this class keeps the mode, position, speed and start time, and works out the
 * position from the audio context's clock. A registry maps each channel number to its object, so
 * end events delivered to morvane_audio_ended reach SourceEnded. Most calls begin with
 * SettleRunOut, so a play that has passed its length ends before the call acts. Each end of play
 * halts the source, sets Stopped and posts one ReportEnd, which does nothing if the channel is
 * gone.
 */
#include "WebAudioChannel.h"

#include <emscripten/emscripten.h>

#include <algorithm>
#include <cmath>
#include <unordered_map>

extern "C" {
// web-audio.js
int morvane_audio_new_channel();
void morvane_audio_free_channel(int channel);
double morvane_audio_open(int channel, const char* path); // length in ms, or -1
void morvane_audio_start(int channel, double offsetMs, double atMs, int source, double speed);
void morvane_audio_halt(int channel);
void morvane_audio_volume(int channel, double gain);
double morvane_audio_now(); // the context's clock in ms
}

namespace {

// An entry is added by the constructor and erased by the destructor, so an end event for a freed
// channel finds nothing.
std::unordered_map<int, WebAudioChannel*>& Channels() {
    static std::unordered_map<int, WebAudioChannel*> channels;
    return channels;
}

} // namespace

// Exported for the script; unknown channel numbers are ignored.
extern "C" EMSCRIPTEN_KEEPALIVE void morvane_audio_ended(int channel, int source) {
    if (auto found = Channels().find(channel); found != Channels().end())
        found->second->SourceEnded(source);
}

WebAudioChannel::WebAudioChannel(PostToMainThread poster)
    : post(std::move(poster)), id(morvane_audio_new_channel()),
      self(std::make_shared<WebAudioChannel*>(this)) {
    Channels()[id] = this;
}

WebAudioChannel::~WebAudioChannel() {
    // Halt only silences the source, so destroying a channel posts no report.
    Halt();
    Channels().erase(id);
    morvane_audio_free_channel(id);
}

bool WebAudioChannel::Open(const std::string& path) {
    SettleRunOut();
    if (mode == ChannelMode::Playing || mode == ChannelMode::Paused)
        EndPlay();
    const double found = morvane_audio_open(id, path.c_str());
    position = 0;
    // A negative result means the page's sound store does not hold the path. The channel becomes
    // NoDevice with length 0, so Length reports -1 and Play returns false.
    if (found < 0) {
        mode = ChannelMode::NoDevice;
        length = 0;
        return false;
    }
    mode = ChannelMode::Stopped;
    length = found;
    return true;
}

bool WebAudioChannel::Play() {
    SettleRunOut();
    switch (mode) {
    case ChannelMode::NoDevice:
        return false;
    case ChannelMode::Playing:
        return true;
    case ChannelMode::Paused:
        break;
    case ChannelMode::Stopped:
        // A stopped play at or past its end restarts from 0, while a paused one resumes from
        // position.
        if (position >= length)
            position = 0;
        break;
    }
    mode = ChannelMode::Playing;
    Start();
    return true;
}

void WebAudioChannel::Start() {
    startedAt = morvane_audio_now();
    // Each start numbers a new source, so a late end event from an older, halted source is ignored
    // by SourceEnded.
    morvane_audio_start(id, position, startedAt, ++source, speed);
}

bool WebAudioChannel::SetSpeed(double newSpeed) {
    // The negated test also rejects NaN.
    if (!(newSpeed >= kSlowest && newSpeed <= kFastest))
        return false;
    SettleRunOut();
    if (newSpeed == speed)
        return true;
    if (mode != ChannelMode::Playing) {
        speed = newSpeed;
        return true;
    }
    // Goes on from where the play stands, at the new speed, on the same quantum of the clock.
    position = std::min(length, PlayedMs());
    Halt();
    speed = newSpeed;
    Start();
    return true;
}

void WebAudioChannel::Pause() {
    SettleRunOut();
    if (mode != ChannelMode::Playing)
        return;
    position = std::min(length, PlayedMs());
    // A pause halts without a report, since it is not an end of play.
    Halt();
    mode = ChannelMode::Paused;
}

void WebAudioChannel::Stop() {
    SettleRunOut();
    if (mode != ChannelMode::Playing && mode != ChannelMode::Paused)
        return;
    // A paused channel's position already holds where it stopped.
    if (mode == ChannelMode::Playing)
        position = std::min(length, PlayedMs());
    EndPlay();
}

ChannelMode WebAudioChannel::Mode() const {
    // A source that has run out shows as stopped before its end event has come.
    if (mode == ChannelMode::Playing && PlayedMs() >= length)
        return ChannelMode::Stopped;
    return mode;
}

int WebAudioChannel::Position() const {
    const double at = mode == ChannelMode::Playing ? std::min(length, PlayedMs()) : position;
    return static_cast<int>(std::floor(at));
}

void WebAudioChannel::SetPosition(int milliseconds) {
    SettleRunOut();
    // The upper bound is the floored Length(): with a length of 1234.7 the furthest seek is 1234.
    if (mode == ChannelMode::NoDevice || milliseconds < 0 || milliseconds > Length())
        return;
    // A seek during a play or a pause ends it with a report, leaving the channel Stopped at the
    // new position, so Play starts from there.
    if (mode == ChannelMode::Playing || mode == ChannelMode::Paused)
        EndPlay();
    position = milliseconds;
}

void WebAudioChannel::SetVolume(int percent) {
    // 150 becomes a gain of 1.0 and -5 becomes 0.
    morvane_audio_volume(id, std::clamp(percent, 0, 100) / 100.0);
}

int WebAudioChannel::Length() const {
    return mode == ChannelMode::NoDevice ? -1 : static_cast<int>(std::floor(length));
}

void WebAudioChannel::SourceEnded(int ended) {
    // Pause, Stop, a seek and Open halt the source themselves; only a natural end is news.
    if (ended != source || mode != ChannelMode::Playing)
        return;
    // Setting position to length makes a later Play restart from 0.
    position = length;
    EndPlay();
}

void WebAudioChannel::SettleRunOut() {
    if (mode == ChannelMode::Playing && PlayedMs() >= length) {
        position = length;
        EndPlay();
    }
}

double WebAudioChannel::PlayedMs() const {
    // Clock time is scaled by speed: 2000 ms of clock at 0.5 adds 1000 ms.
    return position + (morvane_audio_now() - startedAt) * speed;
}

void WebAudioChannel::Halt() {
    morvane_audio_halt(id);
}

void WebAudioChannel::EndPlay() {
    Halt();
    mode = ChannelMode::Stopped;
    std::weak_ptr<WebAudioChannel*> weak = self;
    post([weak] {
        if (auto channel = weak.lock())
            (*channel)->ReportEnd();
    });
}
