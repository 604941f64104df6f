/*
 * Ends, at the PulseAudio server, this process's playback streams that carry a given media name.
 * Connect starts a threaded main loop and context, but only when SDL plays through PulseAudio.
 * Drop asks for the list of streams under the loop's lock, and EndIfNamed kills each one that
 * matches. The counter `pending` counts the list and kill requests still unanswered: the main
 * thread raises it, the loop thread's callbacks lower it, and AwaitDrops waits on it.
 */
#include "PulseHush.h"

#include <SDL2/SDL.h>
#include <pulse/pulseaudio.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <unistd.h>

namespace {

struct Server {
    pa_threaded_mainloop* loop = nullptr;
    pa_context* context = nullptr;
};
Server server;

// Requests sent and not yet answered: the list asked for, and each stream's end.
std::mutex pendingMutex;
std::condition_variable answered;
// Each Asked is matched by exactly one Answered, so that the count returns to zero.
int pending = 0;

void Answered() {
    {
        std::lock_guard<std::mutex> lock(pendingMutex);
        --pending;
    }
    answered.notify_all();
}

void Asked() {
    std::lock_guard<std::mutex> lock(pendingMutex);
    ++pending;
}

void StreamEnded(pa_context*, int, void*) {
    Answered();
}

// This runs once for each stream and once more with `last` set. Kills are counted before that
// final call answers the list, so the count cannot reach zero early: for example 1 for the list, 2
// for a match, 1 at the end of the list, and 0 once the kill is answered.
void EndIfNamed(pa_context* context, const pa_sink_input_info* input, int last, void* data) {
    const auto* name = static_cast<std::string*>(data);
    if (last != 0) {
        delete name;
        Answered();
        return;
    }
    const char* pid = pa_proplist_gets(input->proplist, PA_PROP_APPLICATION_PROCESS_ID);
    const char* stream = pa_proplist_gets(input->proplist, PA_PROP_MEDIA_NAME);
    // The process id is compared as its decimal string.
    if (!pid || !stream || std::to_string(getpid()) != pid || *name != stream)
        return;
    Asked();
    if (pa_operation* operation =
            pa_context_kill_sink_input(context, input->index, StreamEnded, nullptr))
        pa_operation_unref(operation);
    else
        Answered();
}

} // namespace

namespace pulse_hush {

void NameNextStream(const char* name) {
    SDL_SetHint(SDL_HINT_AUDIO_DEVICE_STREAM_NAME, name);
}

void Connect() {
    const char* driver = SDL_GetCurrentAudioDriver();
    if (server.loop || !driver || std::strcmp(driver, "pulseaudio") != 0)
        return;
    server.loop = pa_threaded_mainloop_new();
    if (!server.loop)
        return;
    server.context = pa_context_new(pa_threaded_mainloop_get_api(server.loop), "Morvane");
    // Not waited for: a drop asked before it is ready does nothing, as without a server.
    if (!server.context ||
        pa_context_connect(server.context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0 ||
        pa_threaded_mainloop_start(server.loop) < 0)
        Disconnect();
}

void Drop(const char* name) {
    if (!server.loop)
        return;
    pa_threaded_mainloop_lock(server.loop);
    if (pa_context_get_state(server.context) == PA_CONTEXT_READY) {
        auto* named = new std::string(name);
        Asked();
        if (pa_operation* operation =
                pa_context_get_sink_input_info_list(server.context, EndIfNamed, named)) {
            pa_operation_unref(operation);
        } else {
            delete named;
            Answered();
        }
    }
    pa_threaded_mainloop_unlock(server.loop);
}

void AwaitDrops() {
    std::unique_lock<std::mutex> lock(pendingMutex);
    // This returns after 250 ms even if some requests are still unanswered.
    answered.wait_for(lock, std::chrono::milliseconds(250), [] { return pending <= 0; });
}

void Disconnect() {
    if (server.loop)
        pa_threaded_mainloop_stop(server.loop);
    if (server.context) {
        pa_context_disconnect(server.context);
        pa_context_unref(server.context);
    }
    if (server.loop)
        pa_threaded_mainloop_free(server.loop);
    // Once the loop has stopped, no callback will lower the count, so it is cleared here.
    server = {};
    std::lock_guard<std::mutex> lock(pendingMutex);
    pending = 0;
}

} // namespace pulse_hush
