/*
 * Simulates playback without a real device. SimulatedAudio holds state shared by its channels:
 * known lengths, a length lookup, a device refusal, a report callback and a post function. Advance
 * moves every registered channel forward by the same time. Each channel moves between NoDevice,
 * Stopped, Playing and Paused, and its position advances by elapsed time times speed until it
 * reaches its length. Ends and device reports are handed to the post function rather than called
 * directly.
 */
#include "SimulatedChannel.h"

#include <algorithm>
#include <cmath>

SimulatedAudio::SimulatedAudio(PostToMainThread post) : shared(std::make_shared<Shared>()) {
    shared->post = std::move(post);
}

SimulatedAudio::~SimulatedAudio() = default;

void SimulatedAudio::RefuseDevice(std::optional<std::string> why) {
    shared->refusal = std::move(why);
}

void SimulatedAudio::SetHeardReport(HeardReport report) {
    shared->report = std::move(report);
}

void SimulatedAudio::SetLength(const std::string& path, int milliseconds) {
    shared->lengths[path] = std::max(0, milliseconds);
}

void SimulatedAudio::SetLengthLookup(
    std::function<std::optional<int>(const std::string& path)> lookup) {
    shared->lookup = std::move(lookup);
}

std::unique_ptr<SimulatedChannel> SimulatedAudio::NewChannel() {
    // The raw pointer goes on the shared list while the caller owns the channel; the destructor
    // takes it off again.
    std::unique_ptr<SimulatedChannel> channel(new SimulatedChannel(shared));
    shared->channels.push_back(channel.get());
    return channel;
}

void SimulatedAudio::Advance(int milliseconds) {
    // A copy: nothing here runs reports, but keep the loop safe against changes of the list.
    auto channels = shared->channels;
    for (SimulatedChannel* channel : channels)
        channel->Advance(milliseconds);
}

SimulatedChannel::SimulatedChannel(std::shared_ptr<SimulatedAudio::Shared> sharedState)
    : shared(std::move(sharedState)), self(std::make_shared<SimulatedChannel*>(this)) {}

SimulatedChannel::~SimulatedChannel() {
    std::erase(shared->channels, this);
}

bool SimulatedChannel::Open(const std::string& newPath) {
    if (mode == ChannelMode::Playing || mode == ChannelMode::Paused)
        EndPlay();
    std::optional<int> found;
    // A length set with SetLength wins over the lookup; a path known to neither leaves the channel
    // in NoDevice.
    if (auto known = shared->lengths.find(newPath); known != shared->lengths.end())
        found = known->second;
    else if (shared->lookup)
        found = shared->lookup(newPath);
    position = 0;
    carry = 0;
    if (!found) {
        mode = ChannelMode::NoDevice;
        path.clear();
        length = 0;
        return false;
    }
    mode = ChannelMode::Stopped;
    path = newPath;
    length = std::max(0, *found);
    return true;
}

bool SimulatedChannel::Play() {
    switch (mode) {
    case ChannelMode::NoDevice:
        return false;
    case ChannelMode::Playing:
        return true;
    case ChannelMode::Paused:
        mode = ChannelMode::Playing;
        return true;
    case ChannelMode::Stopped:
        break;
    }
    // The device is tried as each sound starts.
    if (shared->heard == shared->refusal.has_value()) {
        shared->heard = !shared->heard;
        if (shared->report)
            shared->post([report = shared->report, heard = shared->heard,
                          why = shared->refusal.value_or("")] { report(heard, why); });
    }
    // A channel left at its end starts again from zero.
    if (position >= length) {
        position = 0;
        carry = 0;
    }
    ++starts;
    mode = ChannelMode::Playing;
    // A file of no length ends as soon as it starts.
    if (length == 0)
        EndPlay();
    return true;
}

void SimulatedChannel::Pause() {
    if (mode == ChannelMode::Playing)
        mode = ChannelMode::Paused;
}

void SimulatedChannel::Stop() {
    if (mode == ChannelMode::Playing || mode == ChannelMode::Paused)
        EndPlay();
}

void SimulatedChannel::SetPosition(int milliseconds) {
    // Out-of-range positions are ignored; a play in progress ends, with its end reported, and the
    // channel stays Stopped at the new position.
    if (mode == ChannelMode::NoDevice || milliseconds < 0 || milliseconds > length)
        return;
    if (mode == ChannelMode::Playing || mode == ChannelMode::Paused)
        EndPlay();
    position = milliseconds;
    carry = 0;
}

void SimulatedChannel::SetVolume(int percent) {
    volume = std::clamp(percent, 0, 100);
}

bool SimulatedChannel::SetSpeed(double newSpeed) {
    if (!(newSpeed >= kSlowest && newSpeed <= kFastest))
        return false;
    speed = newSpeed;
    return true;
}

void SimulatedChannel::Advance(int milliseconds) {
    if (mode != ChannelMode::Playing || milliseconds <= 0)
        return;
    // Kept to the fraction, so that many short steps at 1.25x add up to what one long one does.
    const double played = milliseconds * speed + carry;
    const double whole = std::floor(played);
    carry = played - whole;
    position = static_cast<int>(std::min<double>(length, position + whole));
    if (position == length)
        carry = 0;
    if (position == length)
        EndPlay();
}

void SimulatedChannel::EndPlay() {
    // Stopped even when there is no post function to report through.
    mode = ChannelMode::Stopped;
    if (!shared->post)
        return;
    std::weak_ptr<SimulatedChannel*> weak = self;
    shared->post([weak] {
        if (auto channel = weak.lock())
            (*channel)->ReportEnd();
    });
}
