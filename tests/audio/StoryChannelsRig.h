#pragma once

// The five channel functions on simulated channels, and a log of what reached beyond them.

#include "ManualEventQueue.h"
#include "ModeName.h"
#include "SimulatedChannel.h"
#include "StoryChannels.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

// What reached beyond the channels: a beep for a sound that could not play, the story's own
// operations on the key display and its stop.
struct HeardLog {
    void Log(const std::string& what) { log += (log.empty() ? "" : ",") + what; }
    std::string log;
};

// Five simulated channels on one clock, files in a temporary story folder.
class Rig {
public:
    Rig() {
        for (const auto& [name, length] :
             std::initializer_list<std::pair<const char*, int>>{{"track.mp3", 60000},
                                                                {"track2.mp3", 30000},
                                                                {"aux.mp3", 2000},
                                                                {"aux2.mp3", 3000},
                                                                {"short.mp3", 300},
                                                                {"key.mp3", 200},
                                                                {"Sub/Track3.mp3", 10000}})
            audio.SetLength(folder.Write(name), length);
        folder.Write("bad.mp3", "not sound"); // on disk, but no length: does not decode
        StoryChannels::Set set;
        set.mediaPlayer = Keep(main);
        set.mediaPlayerAux = Keep(aux);
        set.mediaPlayerStartEvent = Keep(start);
        set.mediaPlayerEndEvent = Keep(end);
        set.mediaPlayerKeyPress = Keep(key);
        channels = std::make_unique<StoryChannels>(std::move(set));
    }

    std::unique_ptr<MediaChannel> Keep(SimulatedChannel*& raw) {
        auto channel = audio.NewChannel();
        raw = channel.get();
        return channel;
    }

    SimulatedChannel* Named(const std::string& name) {
        if (name == "main")
            return main;
        if (name == "aux")
            return aux;
        if (name == "start")
            return start;
        if (name == "end")
            return end;
        if (name == "key")
            return key;
        ADD_FAILURE() << "no channel " << name;
        return main;
    }

    ManualEventQueue queue;
    SimulatedAudio audio{queue.Poster()};
    TempFolder folder;
    HeardLog window;
    SimulatedChannel *main, *aux, *start, *end, *key;
    std::unique_ptr<StoryChannels> channels;
};
