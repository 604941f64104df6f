#pragma once

#include "PlayerView.h"

// The player's view on the page: each report goes to the page's adapter (Module.page in
// page.js), which shows it in the page's controls and speaks it through the live region.
class PageView : public PlayerView {
public:
    void ShowPlaying(bool playing) override;
    void ShowKey(const std::string& keyText) override;
    void ShowTime(float seconds) override;
    void ShowPaused(bool paused) override;
    void ShowMessage(const std::string& text, const std::string& detail) override;
    void Bell() override;
    void Say(const std::string& words) override;
};
