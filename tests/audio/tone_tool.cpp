// Plays two files at once through the real channels, or checks a recording for tones.
//   tone_tool play MAIN SOUND QUICK
//                               the main track, a short sound and a short sound on the quick
//                               device, the key-press sound's, together; 0 when all ended, 2 when
//                               no sound device was found (the silent driver took over)
//   tone_tool check RAW HZ...   RAW is 16-bit little-endian stereo at 44.1 kHz; 0 when some
//                               stretch of it holds every tone at once, clearly above the rest

#include "ManualEventQueue.h"
#include "SdlAudio.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

int Play(const std::string& main, const std::string& sound, const std::string& quickSound) {
    ManualEventQueue queue;
    SdlAudio audio(queue.Poster());
    if (audio.Silent())
        return 2;
    auto music = audio.NewMusicChannel();
    auto effect = audio.NewSoundChannel();
    auto quick = audio.NewQuickChannel();
    int ended = 0;
    for (MediaChannel* channel : {music.get(), effect.get(), quick.get()})
        channel->SetEndReport([&] { ++ended; });
    if (!music->Open(main) || !effect->Open(sound) || !quick->Open(quickSound)) {
        std::fprintf(stderr, "cannot open the tone files\n");
        return 1;
    }
    music->Play();
    effect->Play();
    quick->Play();
    if (!audio.QuickDeviceOpen()) {
        std::fprintf(stderr, "the quick sound's device did not open\n");
        return 1;
    }
    if (!queue.DeliverUntil([&] { return ended == 3; }, std::chrono::seconds(20))) {
        std::fprintf(stderr, "the plays did not end\n");
        return 1;
    }
    return 0;
}

// Power of one frequency in a block of mono samples (Goertzel).
double Power(const std::vector<double>& block, double hertz) {
    const double coefficient = 2 * std::cos(2 * 3.14159265358979323846 * hertz / 44100);
    double previous = 0, beforePrevious = 0;
    for (double sample : block) {
        const double next = sample + coefficient * previous - beforePrevious;
        beforePrevious = previous;
        previous = next;
    }
    return (previous * previous + beforePrevious * beforePrevious -
            coefficient * previous * beforePrevious) /
           (block.size() * block.size());
}

int Check(const std::string& raw, const std::vector<double>& tones) {
    std::ifstream in(raw, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
    const std::size_t frames = bytes.size() / 4;
    constexpr std::size_t blockFrames = 4410; // 100 ms
    int blocksWithAll = 0;
    for (std::size_t start = 0; start + blockFrames <= frames; start += blockFrames) {
        std::vector<double> block(blockFrames);
        for (std::size_t i = 0; i < blockFrames; ++i) {
            const std::size_t at = (start + i) * 4;
            const auto left =
                static_cast<std::int16_t>(static_cast<std::uint8_t>(bytes[at]) |
                                          (static_cast<std::uint8_t>(bytes[at + 1]) << 8));
            const auto right =
                static_cast<std::int16_t>(static_cast<std::uint8_t>(bytes[at + 2]) |
                                          (static_cast<std::uint8_t>(bytes[at + 3]) << 8));
            block[i] = (left + right) / 65536.0;
        }
        // A frequency between the tones and away from both stands for the rest.
        const double floor = Power(block, 2500) + 1e-9;
        bool all = true;
        for (double hertz : tones)
            all = all && Power(block, hertz) > 1000 * floor && Power(block, hertz) > 1e-4;
        blocksWithAll += all;
    }
    std::printf("%zu frames recorded, %d blocks of 100 ms hold every tone\n", frames,
                blocksWithAll);
    return blocksWithAll >= 3 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 4 && args[0] == "play")
        return Play(args[1], args[2], args[3]);
    if (args.size() >= 3 && args[0] == "check") {
        std::vector<double> tones;
        for (std::size_t i = 2; i < args.size(); ++i)
            tones.push_back(std::stod(args[i]));
        return Check(args[1], tones);
    }
    std::fprintf(stderr, "usage: tone_tool play MAIN SOUND QUICK | tone_tool check RAW HZ...\n");
    return 1;
}
