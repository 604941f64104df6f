/*
 * Forwards each PlayerView report to the page's JavaScript adapter at Module["page"], one EM_JS
 * bridge per report. Strings cross as C pointers that UTF8ToString copies into JavaScript strings
 * during the call. Booleans cross as ints that the JavaScript side turns back into booleans with
 * !!.
 */
#include "PageView.h"

#include "StoryTime.h"

#include <emscripten/emscripten.h>

namespace {

// clang-format off
EM_JS(void, page_show_playing, (int playing), { Module["page"].showPlaying(!!playing); });
EM_JS(void, page_show_key, (const char* text), { Module["page"].showKey(UTF8ToString(text)); });
EM_JS(void, page_show_time, (const char* text), { Module["page"].showTime(UTF8ToString(text)); });
EM_JS(void, page_show_paused, (int paused), { Module["page"].showPaused(!!paused); });
EM_JS(void, page_show_message, (const char* text, const char* detail), {
    Module["page"].showMessage(UTF8ToString(text), UTF8ToString(detail));
});
EM_JS(void, page_bell, (), { Module["page"].bell(); });
EM_JS(void, page_say, (const char* words), { Module["page"].say(UTF8ToString(words)); });
// clang-format on

} // namespace

void PageView::ShowPlaying(bool playing) {
    page_show_playing(playing);
}

void PageView::ShowKey(const std::string& keyText) {
    // The c_str pointer lives only as long as keyText, which outlasts this synchronous call.
    page_show_key(keyText.c_str());
}

void PageView::ShowTime(float seconds) {
    // Seconds are formatted to text here by FormatStoryTime, so the page only receives the
    // finished string.
    page_show_time(FormatStoryTime(seconds).c_str());
}

void PageView::ShowPaused(bool paused) {
    page_show_paused(paused);
}

void PageView::ShowMessage(const std::string& text, const std::string& detail) {
    page_show_message(text.c_str(), detail.c_str());
}

void PageView::Bell() {
    page_bell();
}

void PageView::Say(const std::string& words) {
    page_say(words.c_str());
}
