#pragma once

#include "MediaChannel.h"

#include <memory>
#include <string>

// A channel of the contract in MediaChannel.h on the page's Web Audio graph (web-audio.js):
// each play is an AudioBufferSourceNode through the channel's own gain into the page's
// AudioContext. Sounds are decoded before they are opened: the page's sound store maps a path
// to its decoded buffer, and a path it does not hold cannot be opened.
//
// Every play starts at the context time at which it is called, and the position is read from
// that same clock, so a sound started where the track's position was read meets the track there
// exactly, on the sample. At another speed than 1 the play is stretched with the pitch kept, and
// the position runs on that clock at the speed.
class WebAudioChannel : public MediaChannel {
public:
    explicit WebAudioChannel(PostToMainThread post);
    ~WebAudioChannel() override;
    WebAudioChannel(const WebAudioChannel&) = delete;
    WebAudioChannel& operator=(const WebAudioChannel&) = delete;

    bool Open(const std::string& path) override;
    bool Play() override;
    void Pause() override;
    void Stop() override;
    ChannelMode Mode() const override;
    int Position() const override;
    void SetPosition(int milliseconds) override;
    void SetVolume(int percent) override;
    int Length() const override;
    bool SetSpeed(double speed) override;

    // The source node numbered `source` has ended on the context's clock.
    void SourceEnded(int source);

private:
    double PlayedMs() const; // while playing: where the play stands, not capped at the end
    void Start();            // plays from `position` at `speed`, from now on the clock
    void Halt();             // silences the play's source, without a report
    void EndPlay();          // the play in progress ends: stopped, one report posted
    // A play whose source has run out by the clock ends now, before its end event comes, so
    // that what is called next finds it ended as Mode() already shows.
    void SettleRunOut();

    PostToMainThread post;
    int id; // the channel's number in web-audio.js
    ChannelMode mode = ChannelMode::NoDevice;
    double length = 0;    // ms
    double position = 0;  // ms, while not playing
    double startedAt = 0; // ms of the context's clock at which the play (re)started
    double speed = 1;
    int source = 0; // numbers the source nodes, so that a stale one's end is ignored
    std::shared_ptr<WebAudioChannel*> self; // expires with the channel, for posted reports
};
