// The Web Audio channel on an OfflineAudioContext: the test steps the context's clock to fixed
// times (suspend), drives the channels there, and reads what was rendered. Everything falls on
// the 10 ms render quanta of a 12,800 Hz context, so places are exact to the sample.
"use strict";

const RATE = 12800;
const SLOPE = 0.25; // the track's sample at p seconds into it is p * SLOPE

function ramp(context, seconds) {
  const buffer = context.createBuffer(1, Math.round(seconds * RATE), RATE);
  const data = buffer.getChannelData(0);
  for (let i = 0; i < data.length; ++i) data[i] = (i / RATE) * SLOPE;
  return buffer;
}

function constant(context, seconds, value) {
  const buffer = context.createBuffer(1, Math.round(seconds * RATE), RATE);
  buffer.getChannelData(0).fill(value);
  return buffer;
}

// Runs the scenario; resolves to { checks: [{ what, got, want }], rendered }.
window.runChannelTest = async function () {
  const context = new OfflineAudioContext(1, 2 * RATE, RATE);
  const module = await ChannelProbe({
    audioContext: context,
    sounds: new Map([
      ["track.wav", ramp(context, 2)],
      ["click.wav", constant(context, 0.02, 0.5)],
    ]),
  });
  const call = (name, ...args) =>
    module.ccall(name, "number", args.map((a) => (typeof a === "string" ? "string" : "number")), args);
  const checks = [];
  const expect = (what, got, want) => checks.push({ what, got, want });
  const steps = [];
  const at = (seconds, step) => steps.push({ seconds, step });

  const track = call("probe_new_channel");
  const click = call("probe_new_channel");
  const MODE = ["no device", "stopped", "playing", "paused"];
  const mode = (channel) => MODE[call("probe_mode", channel)];

  at(0.1, () => {
    expect("open the track", call("probe_open", track, "track.wav"), 1);
    expect("the track's length", call("probe_length", track), 2000);
    expect("play the track", call("probe_play", track), 1);
  });
  at(0.5, () => {
    expect("the track's position from the clock", call("probe_position", track), 400);
    call("probe_open", click, "click.wav");
    call("probe_play", click);
  });
  at(0.7, () => {
    expect("the click's end reports", call("probe_ends", click), 1);
    expect("the click at its end", [mode(click), call("probe_position", click)], ["stopped", 20]);
    call("probe_pause", track);
    expect("the paused track", [mode(track), call("probe_position", track)], ["paused", 600]);
  });
  at(0.9, () => {
    expect("a pause ends no play", call("probe_ends", track), 0);
    expect("the paused track's position", call("probe_position", track), 600);
    call("probe_play", track);
  });
  at(1.0, () => call("probe_set_volume", track, 50));
  at(1.1, () => {
    call("probe_set_position", track, 1500);
    expect("a seek stops the track there", [mode(track), call("probe_position", track)], ["stopped", 1500]);
    call("probe_set_position", track, 2001);
    expect("a seek past the end is refused", call("probe_position", track), 1500);
    call("probe_play", track);
  });
  at(1.2, () => expect("a seek's end report", call("probe_ends", track), 1));
  at(1.3, () => expect("the position after a seek", call("probe_position", track), 1700));
  at(1.6, () => expect("run out, shown before the end event", [mode(track), call("probe_position", track)], ["stopped", 2000]));
  at(1.8, () => {
    expect("the natural end's report", call("probe_ends", track), 2);
    call("probe_stop", track);
    call("probe_play", track);
    expect("play at the end rewinds", call("probe_position", track), 0);
    call("probe_open", track, "track.wav");
    expect("open on a playing channel stops it", [mode(track), call("probe_position", track)], ["stopped", 0]);
  });
  at(1.85, () => {
    expect("Stop on a stopped channel reports nothing; Open ends the play", call("probe_ends", track), 3);
    call("probe_play", track);
    call("probe_stop", track);
  });
  at(1.9, () => {
    expect("Stop reports the play's end", call("probe_ends", track), 4);
    expect("open a sound the page has not", call("probe_open", track, "missing.wav"), 0);
    expect("no device after a failed open", [mode(track), call("probe_play", track), call("probe_length", track)], ["no device", 0, -1]);
  });

  for (const { seconds, step } of steps) {
    context.suspend(seconds).then(async () => {
      step();
      await Promise.resolve(); // the posted end reports run
      await new Promise((resolve) => setTimeout(resolve, 0)); // and the sources' end events
      context.resume();
    });
  }
  const rendered = (await context.startRendering()).getChannelData(0);

  const sample = (seconds) => rendered[Math.round(seconds * RATE)];
  const near = (got, want) => Math.abs(got - want) < 5e-6;
  const heard = (what, seconds, want) =>
    expect(what, near(sample(seconds), want) ? want : sample(seconds), want);
  heard("silence before the track", 0.1 - 1 / RATE, 0);
  heard("the track from its start", 0.1, 0);
  heard("the track playing", 0.3, 0.2 * SLOPE);
  heard("nothing of the click before its place", 0.5 - 1 / RATE, (0.4 - 1 / RATE) * SLOPE);
  heard("the click on the track where its position was read", 0.5, 0.5 + 0.4 * SLOPE);
  heard("the click's end", 0.52, 0.42 * SLOPE);
  heard("silence while paused", 0.8, 0);
  heard("resumed where it paused", 0.9, 0.6 * SLOPE);
  heard("at half volume", 1.05, 0.5 * 0.75 * SLOPE);
  heard("played from the seek", 1.1, 0.5 * 1.5 * SLOPE);
  heard("silence after the end", 1.65, 0);
  return { checks };
};

// Speed with the pitch kept: a 400 Hz tone of 1 s played at 2x lasts 0.5 s at 400 Hz, and the
// position runs at twice the clock; a speed changed while playing goes on from there.
window.runSpeedTest = async function () {
  const context = new OfflineAudioContext(1, 2 * RATE, RATE);
  const tone = context.createBuffer(1, RATE, RATE);
  const toneData = tone.getChannelData(0);
  for (let i = 0; i < toneData.length; ++i) toneData[i] = 0.5 * Math.sin((2 * Math.PI * 400 * i) / RATE);
  const module = await ChannelProbe({ audioContext: context, sounds: new Map([["tone.wav", tone]]) });
  const call = (name, ...args) =>
    module.ccall(name, "number", args.map((a) => (typeof a === "string" ? "string" : "number")), args);
  const checks = [];
  const expect = (what, got, want) => checks.push({ what, got, want });
  const steps = [];
  const at = (seconds, step) => steps.push({ seconds, step });
  const channel = call("probe_new_channel");

  at(0.1, () => {
    expect("a speed before anything is opened", call("probe_set_speed", channel, 2), 1);
    call("probe_open", channel, "tone.wav");
    call("probe_play", channel);
  });
  at(0.3, () => {
    expect("the position at 2x", call("probe_position", channel), 400);
    expect("speeds out of range are refused",
           [call("probe_set_speed", channel, 3.5), call("probe_set_speed", channel, 0.4)], [0, 0]);
  });
  at(0.7, () => {
    expect("the end at 2x", [call("probe_ends", channel), call("probe_position", channel)], [1, 1000]);
    call("probe_play", channel);
  });
  at(0.9, () => {
    expect("1x from the middle of a play", [call("probe_set_speed", channel, 1), call("probe_position", channel)], [1, 400]);
    expect("no end report for a speed change", call("probe_ends", channel), 1);
  });
  at(1.0, () => {
    expect("the position at 1x after 2x", call("probe_position", channel), 500);
    call("probe_pause", channel);
    call("probe_set_speed", channel, 3);
    call("probe_play", channel);
  });
  at(1.1, () => expect("resumed at 3x", call("probe_position", channel), 800));

  for (const { seconds, step } of steps) {
    context.suspend(seconds).then(async () => {
      step();
      await Promise.resolve();
      await new Promise((resolve) => setTimeout(resolve, 0));
      context.resume();
    });
  }
  const rendered = (await context.startRendering()).getChannelData(0);
  const loud = (from, to) => {
    let first = -1;
    let last = -1;
    for (let i = Math.round(from * RATE); i < Math.round(to * RATE); ++i) {
      if (Math.abs(rendered[i]) > 0.05) {
        if (first < 0) first = i;
        last = i;
      }
    }
    return [first / RATE, last / RATE];
  };
  const [onset, offset] = loud(0, 0.7);
  const within = (got, want, part) => Math.abs(got - want) <= part * want;
  const lasted = offset - onset;
  expect("the tone at 2x lasts 0.5 s (within 2 %)", within(lasted, 0.5, 0.02) ? "yes" : lasted, "yes");
  let rises = 0;
  for (let i = Math.round(0.15 * RATE); i < Math.round(0.55 * RATE); ++i)
    if (rendered[i - 1] < 0 && rendered[i] >= 0) ++rises;
  const pitch = rises / 0.4;
  expect("the tone at 2x is at 400 Hz (within 2 %)", within(pitch, 400, 0.02) ? "yes" : pitch, "yes");
  const [, gapless] = loud(0.89, 0.91);
  expect("no gap where the speed changed", gapless > 0.905 ? "yes" : gapless, "yes");
  return { checks };
};
