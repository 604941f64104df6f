// The Web Audio side of WebAudioChannel: one gain node per channel into the page's
// AudioContext, one AudioBufferSourceNode per play as recorded. The page gives the module its
// context as Module.audioContext and its decoded sounds as Module.sounds, a Map from path to
// AudioBuffer.
//
// At another speed the play is stretched with the pitch kept (WSOLA: windows of the sound taken
// a hop times the speed apart, each moved by up to 10 ms to where it best continues the last,
// and laid a hop apart with Hann windows that add up to one) into short buffers played back to
// back from the play's start on the context's clock. Output frame j holds the sound near frame
// start + j * speed, so the position runs on the clock at the speed, as the channel reads it.
mergeInto(LibraryManager.library, {
  $MorvaneAudio: {
    channels: [],
    context: function () {
      if (!Module["audioContext"]) throw new Error("the page has given the module no AudioContext");
      return Module["audioContext"];
    },

    // Seconds of stretched sound kept scheduled ahead of the clock, by a timer every 100 ms; more
    // than a second, since a browser may slow a hidden page's timers to one a second.
    lead: 2.0,

    newStretch: function (buffer, fromFrame, speed) {
      const rate = buffer.sampleRate;
      const hop = Math.max(16, Math.round(0.012 * rate));
      const window = new Float32Array(2 * hop);
      for (let n = 0; n < window.length; ++n) window[n] = 0.5 - 0.5 * Math.cos((Math.PI * n) / hop);
      const data = [];
      for (let c = 0; c < buffer.numberOfChannels; ++c) data.push(buffer.getChannelData(c));
      return {
        data: data, length: buffer.length, rate: rate, speed: speed, hop: hop, window: window,
        reach: Math.round(0.010 * rate), from: fromFrame, frame: 0, previous: -1,
        // The frames still being added to: output frames [made, made + 2 hop).
        pending: data.map(function () { return new Float32Array(2 * hop); }),
        made: 0, total: Math.max(0, Math.round((buffer.length - fromFrame) / speed)),
      };
    },

    // The sum of the channels over [from, from + count), silence outside the sound.
    mono: function (stretch, from, count) {
      const sum = new Float32Array(count);
      const first = Math.max(0, -from);
      const end = Math.min(count, stretch.length - from);
      for (let c = 0; c < stretch.data.length; ++c) {
        const data = stretch.data[c];
        for (let n = first; n < end; ++n) sum[n] += data[from + n];
      }
      return sum;
    },

    // Where, within reach of `nominal`, a window best continues the sound at `follow`: every
    // second shift first, then its neighbours.
    bestStart: function (stretch, nominal, follow) {
      const hop = stretch.hop;
      const reach = stretch.reach;
      const near = MorvaneAudio.mono(stretch, nominal - reach, 2 * reach + hop + 1);
      const target = MorvaneAudio.mono(stretch, follow, hop);
      const score = function (shift) {
        let product = 0;
        let energy = 1e-9;
        for (let n = 0, at = shift + reach; n < hop; n += 2, at += 2) {
          product += near[at] * target[n];
          energy += near[at] * near[at];
        }
        return product / Math.sqrt(energy);
      };
      let best = 0;
      let bestScore = -Infinity;
      for (let shift = -reach; shift <= reach; shift += 2) {
        const got = score(shift);
        if (got > bestScore) {
          bestScore = got;
          best = shift;
        }
      }
      for (const shift of [best - 1, best + 1]) {
        if (shift < -reach || shift > reach) continue;
        const got = score(shift);
        if (got > bestScore) {
          bestScore = got;
          best = shift;
        }
      }
      return nominal + best;
    },

    // The next stretched frames, at least `frames` of them unless the play ends first; null at
    // its end.
    stretchMore: function (stretch, frames) {
      const hop = stretch.hop;
      const out = stretch.data.map(function () { return []; });
      let got = 0;
      while (got < frames && stretch.made < stretch.total) {
        const nominal = stretch.from + Math.round(stretch.frame * hop * stretch.speed);
        const start = stretch.previous < 0 ? nominal
          : MorvaneAudio.bestStart(stretch, nominal, stretch.previous + hop);
        for (let c = 0; c < stretch.data.length; ++c) {
          const pending = stretch.pending[c];
          const source = stretch.data[c];
          for (let n = 0; n < 2 * hop; ++n) {
            const at = start + n;
            // The first window starts whole, not faded in.
            const weight = stretch.previous < 0 && n < hop ? 1 : stretch.window[n];
            if (at >= 0 && at < stretch.length) pending[n] += weight * source[at];
          }
          const done = Math.min(hop, stretch.total - stretch.made);
          out[c].push(pending.slice(0, done));
          pending.copyWithin(0, hop);
          pending.fill(0, hop);
        }
        stretch.made += Math.min(hop, stretch.total - stretch.made);
        got += hop;
        stretch.previous = start;
        ++stretch.frame;
      }
      if (!out[0].length) return null;
      return out.map(function (parts) {
        const whole = new Float32Array(parts.reduce(function (sum, p) { return sum + p.length; }, 0));
        let at = 0;
        for (const part of parts) {
          whole.set(part, at);
          at += part.length;
        }
        return whole;
      });
    },

    // Schedules the channel's stretched play until `until` on the context's clock; at its last
    // buffer, the end comes back numbered.
    feed: function (id, until) {
      const channel = MorvaneAudio.channels[id];
      const stream = channel.stream;
      const context = MorvaneAudio.context();
      while (stream && channel.stream === stream && stream.at < until) {
        const frames = MorvaneAudio.stretchMore(stream.stretch, Math.round(0.1 * stream.stretch.rate));
        if (!frames) break;
        const buffer = context.createBuffer(frames.length, frames[0].length, stream.stretch.rate);
        frames.forEach(function (data, c) { buffer.copyToChannel(data, c); });
        const source = context.createBufferSource();
        source.buffer = buffer;
        source.connect(channel.gain);
        const last = stream.stretch.made >= stream.stretch.total;
        source.onended = function () {
          stream.sources.delete(source);
          if (last) Module["_morvane_audio_ended"](id, stream.number);
        };
        source.start(stream.at);
        stream.sources.add(source);
        stream.at += buffer.length / stream.stretch.rate;
        if (last) {
          clearInterval(stream.timer);
          break;
        }
      }
    },
  },

  morvane_audio_new_channel__deps: ["$MorvaneAudio"],
  morvane_audio_new_channel: function () {
    const context = MorvaneAudio.context();
    const gain = context.createGain();
    gain.connect(context.destination);
    MorvaneAudio.channels.push({ gain: gain, buffer: null, source: null, stream: null });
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
  // just past: then at once), at `speed`. Its natural end comes back numbered, as
  // morvane_audio_ended.
  morvane_audio_start__deps: ["$MorvaneAudio"],
  morvane_audio_start: function (id, offsetMs, atMs, number, speed) {
    const channel = MorvaneAudio.channels[id];
    if (speed !== 1) {
      const context = MorvaneAudio.context();
      const from = Math.min(channel.buffer.length, Math.round((offsetMs / 1000) * channel.buffer.sampleRate));
      const stream = {
        stretch: MorvaneAudio.newStretch(channel.buffer, from, speed),
        at: atMs / 1000, number: number, sources: new Set(), timer: 0,
      };
      channel.stream = stream;
      // An offline context renders faster than any timer: all of the play is scheduled at once.
      if (typeof OfflineAudioContext !== "undefined" && context instanceof OfflineAudioContext) {
        MorvaneAudio.feed(id, Infinity);
        return;
      }
      stream.timer = setInterval(function () {
        MorvaneAudio.feed(id, context.currentTime + MorvaneAudio.lead);
      }, 100);
      MorvaneAudio.feed(id, atMs / 1000 + 0.25);
      return;
    }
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
    const stream = channel.stream;
    if (stream) {
      channel.stream = null;
      clearInterval(stream.timer);
      stream.sources.forEach(function (source) {
        source.onended = null;
        source.stop();
        source.disconnect();
      });
    }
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
