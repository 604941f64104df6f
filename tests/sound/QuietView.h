#pragma once

// What the sound tools show of the player: nothing but its message boxes, printed on stderr and
// counted, since a box the story should not raise fails the check.

#include "PlayerView.h"

#include <cstdio>
#include <string>

class QuietView : public PlayerView {
public:
    void ShowPlaying(bool) override {}
    void ShowKey(const std::string&) override {}
    void ShowTime(float) override {}
    void ShowPaused(bool) override {}
    void ShowMessage(const std::string& text, const std::string& detail) override {
        std::fprintf(stderr, "message: %s %s\n", text.c_str(), detail.c_str());
        ++messages;
    }
    void Bell() override {}

    int messages = 0;
};
