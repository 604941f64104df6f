// An audio file's bytes, named .mp3, .wav or .ogg by the first byte, opened on the main-track
// channel and on a short-sound channel of the real device (SDL's silent driver): open, play a
// little, seek, read the position, stop; and read through the decoders the tools count lengths
// with. Nothing may crash, hang or leak, whatever the bytes.
#include "AudioFile.h"
#include "ManualEventQueue.h"
#include "SdlAudio.h"
#include "SoundDecoder.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

struct Device {
    ManualEventQueue queue;
    std::unique_ptr<SdlAudio> audio;
    std::unique_ptr<MediaChannel> music;
    std::unique_ptr<MediaChannel> sound;
    Device() {
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        audio = std::make_unique<SdlAudio>(queue.Poster());
        music = audio->NewMusicChannel();
        sound = audio->NewSoundChannel();
    }
};

Device& TheDevice() {
    static Device* device = new Device(); // lives to the end of the process, like the player's
    return *device;
}

void Exercise(MediaChannel& channel, const std::string& path, uint8_t how) {
    if (!channel.Open(path)) {
        return;
    }
    channel.Play();
    std::this_thread::sleep_for(std::chrono::milliseconds(how % 4));
    channel.SetPosition((how & 0x70) * 10);
    channel.Position();
    if (how & 1) {
        channel.Play();
        channel.Pause();
    }
    channel.Stop();
}

// Reads the file whole, then again from a frame chosen by `how`.
void Decode(const std::string& path, uint8_t how) {
    AudioFileSeconds(path);
    auto decoder = SoundDecoder::Open(path);
    if (!decoder) {
        return;
    }
    std::vector<int16_t> block(static_cast<std::size_t>(512 * decoder->Channels()));
    while (decoder->Read(block.data(), 512) > 0) {
    }
    if (decoder->Seek(decoder->Frames() * how / 255)) {
        decoder->Read(block.data(), 512);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) {
        return 0;
    }
    static const char* extensions[] = {".mp3", ".wav", ".ogg"};
    const std::string path =
        "/tmp/morvane-fuzz-audio-" + std::to_string(getpid()) + extensions[data[0] % 3];
    if (FILE* file = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data + 2, 1, size - 2, file);
        std::fclose(file);
    }
    Device& device = TheDevice();
    Exercise(*device.music, path, data[1]);
    Exercise(*device.sound, path, static_cast<uint8_t>(data[1] >> 1));
    device.queue.DeliverAll();
    Decode(path, data[1]);
    return 0;
}
