#pragma once

#include <functional>
#include <string>

// Whether what the channels play is heard. A device that cannot be opened (no sound server, no
// card) plays on silently, and is tried again as each sound starts, so that sound comes back
// when headphones are plugged in or the server starts late.
class SoundDevice {
public:
    virtual ~SoundDevice() = default;
    // From now on, `report(heard, why)` on the player's thread each time that changes; `why`
    // says what failed when not heard.
    using HeardReport = std::function<void(bool heard, const std::string& why)>;
    virtual void SetHeardReport(HeardReport report) = 0;
};
