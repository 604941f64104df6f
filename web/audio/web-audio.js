// The Web Audio side of WebAudioChannel: one gain node per channel into the page's
// AudioContext, one AudioBufferSourceNode per play. The page gives the module its context as
// Module.audioContext and its decoded sounds as Module.sounds, a Map from path to AudioBuffer.
mergeInto(LibraryManager.library, {
  $MorvaneAudio: {
    channels: [],
    context: function () {
      if (!Module["audioContext"]) throw new Error("the page has given the module no AudioContext");
      return Module["audioContext"];
    },
  },

  morvane_audio_new_channel__deps: ["$MorvaneAudio"],
  morvane_audio_new_channel: function () {
    const context = MorvaneAudio.context();
    const gain = context.createGain();
    gain.connect(context.destination);
    MorvaneAudio.channels.push({ gain: gain, buffer: null, source: null });
    return MorvaneAudio.channels.length - 1;
  },

  morvane_audio_free_channel__deps: ["$MorvaneAudio"],
  morvane_audio_free_channel: function (id) {
    const channel = MorvaneAudio.channels[id];
    channel.gain.disconnect();
    channel.buffer = null;
  },

  morvane_audio_open__deps: ["$MorvaneAudio"],
  morvane_audio_open: function (id, path) {
    const sounds = Module["sounds"];
    const buffer = sounds ? sounds.get(UTF8ToString(path)) : undefined;
    MorvaneAudio.channels[id].buffer = buffer || null;
    return buffer ? buffer.duration * 1000 : -1;
  },

  // Starts the channel's buffer at offsetMs into it, at atMs on the context's clock (now, or
  // just past: then at once). Its natural end comes back numbered, as morvane_audio_ended.
  morvane_audio_start__deps: ["$MorvaneAudio"],
  morvane_audio_start: function (id, offsetMs, atMs, number) {
    const channel = MorvaneAudio.channels[id];
    const source = MorvaneAudio.context().createBufferSource();
    source.buffer = channel.buffer;
    source.connect(channel.gain);
    source.onended = function () {
      Module["_morvane_audio_ended"](id, number);
    };
    source.start(atMs / 1000, Math.min(offsetMs / 1000, channel.buffer.duration));
    channel.source = source;
  },

  morvane_audio_halt__deps: ["$MorvaneAudio"],
  morvane_audio_halt: function (id) {
    const channel = MorvaneAudio.channels[id];
    if (!channel.source) return;
    channel.source.onended = null;
    channel.source.stop();
    channel.source.disconnect();
    channel.source = null;
  },

  morvane_audio_volume__deps: ["$MorvaneAudio"],
  morvane_audio_volume: function (id, gain) {
    MorvaneAudio.channels[id].gain.gain.value = gain;
  },

  morvane_audio_now__deps: ["$MorvaneAudio"],
  morvane_audio_now: function () {
    return MorvaneAudio.context().currentTime * 1000;
  },
});
