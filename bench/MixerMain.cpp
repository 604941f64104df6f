// morvane-bench-mixer FILE [FRAMES]: plays FILE to its end on SDL2_mixer's music stream, opened as
// the player opens it (44.1 kHz, 16-bit stereo, 512-frame buffers unless FRAMES says otherwise),
// and nothing else: no window, no story. What any player on this mixer pays to play the file.

#include <SDL2/SDL.h>
#include <SDL2/SDL_mixer.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: %s FILE [FRAMES]\n", argv[0]);
        return 2;
    }
    const int frames = argc == 3 ? std::atoi(argv[2]) : 512;
    Mix_Init(MIX_INIT_MP3);
    if (SDL_Init(SDL_INIT_AUDIO) < 0 || Mix_OpenAudio(44100, AUDIO_S16SYS, 2, frames) != 0) {
        std::fprintf(stderr, "morvane-bench-mixer: %s\n", SDL_GetError());
        return 1;
    }
    Mix_Music* music = Mix_LoadMUS(argv[1]);
    if (music == nullptr || Mix_PlayMusic(music, 0) != 0) {
        std::fprintf(stderr, "morvane-bench-mixer: %s\n", Mix_GetError());
        return 1;
    }
    // Polled at the player's clock rate.
    while (Mix_PlayingMusic())
        SDL_Delay(100);
    Mix_FreeMusic(music);
    Mix_CloseAudio();
    SDL_Quit();
    Mix_Quit();
    return 0;
}
