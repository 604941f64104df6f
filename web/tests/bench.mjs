// The browser's benchmark: the site's size, the page opened to the welcome's first sound, how
// late events are heard in the page's own mixed output, and a key to its answer's sound. The
// page's output is recorded by a tap (test-pages/tap.js) put between the page's sounds and the
// context's destination before the page's own script runs. Prints one "name=value" line a
// figure; nothing passes or fails on a time.
// Usage: SITE=build-web/site node web/tests/bench.mjs
import fs from "node:fs/promises";
import path from "node:path";
import zlib from "node:zlib";
import { execFileSync } from "node:child_process";
import { fileURLToPath } from "node:url";
import { installTap, launch, serve } from "./harness.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const site = path.resolve(process.env.SITE || path.join(here, "../../build-web/site"));
const root = path.dirname(site);
const catalogueMaker = path.join(root, "wasm/web/make-catalogue.js");
const RUNS = Number(process.env.WEB_RUNS || 5);

const print = (name, value) => console.log(`${name}=${value}`);
const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};
const ms = (value) => value.toFixed(1);

// ---- Sizes: the module, the player (the page, its script, the module), the rest besides sounds.
const SOUND = /\.(mp3|wav|ogg|oga|flac|opus)$/i;
async function filesBelow(folder) {
  const found = [];
  for (const entry of await fs.readdir(folder, { withFileTypes: true, recursive: true }))
    if (entry.isFile()) found.push(path.join(entry.parentPath ?? entry.path, entry.name));
  return found;
}
async function sizes() {
  const bytes = async (file) => fs.readFile(file);
  const gzip = (data) => zlib.gzipSync(data, { level: 9 }).length;
  const brotli = (data) => zlib.brotliCompressSync(data).length;
  const wasm = await bytes(path.join(site, "morvane.wasm"));
  print("wasm_bytes", wasm.length);
  print("wasm_gzip", gzip(wasm));
  print("wasm_brotli", brotli(wasm));
  let raw = 0, zipped = 0, squeezed = 0;
  for (const name of ["index.html", "page.js", "unzip.js", "page.css", "morvane.js", "morvane.wasm"]) {
    const data = await bytes(path.join(site, name));
    raw += data.length;
    zipped += gzip(data);
    squeezed += brotli(data);
  }
  print("player_bytes", raw);
  print("player_gzip", zipped);
  print("player_brotli", squeezed);
  let sounds = 0, rest = 0, samples = 0;
  for (const file of await filesBelow(site)) {
    const { size } = await fs.stat(file);
    if (path.relative(site, file).startsWith("Stories")) samples += size;
    else if (SOUND.test(file)) sounds += size;
    else rest += size;
  }
  print("site_sounds_bytes", sounds); // the welcome, the help, the cues
  print("site_other_bytes", rest); // the player, the catalogue, the licence
  print("site_stories_bytes", samples); // the sample stories
}

// ---- The bench's stories, in a site of their own beside the real one.
const RATE = 48000;
function wav(seconds, bursts) {
  const frames = Math.round(seconds * RATE);
  const data = Buffer.alloc(44 + frames * 4);
  data.write("RIFF", 0);
  data.writeUInt32LE(36 + frames * 4, 4);
  data.write("WAVEfmt ", 8);
  data.writeUInt32LE(16, 16);
  data.writeUInt16LE(1, 20);
  data.writeUInt16LE(2, 22);
  data.writeUInt32LE(RATE, 24);
  data.writeUInt32LE(RATE * 4, 28);
  data.writeUInt16LE(4, 32);
  data.writeUInt16LE(16, 34);
  data.write("data", 36);
  data.writeUInt32LE(frames * 4, 40);
  // Each burst: a sine from its first sample, at half of full scale, in one channel.
  for (const { at, hertz, length, channel } of bursts) {
    const first = Math.round(at * RATE);
    for (let i = 0; i < length * RATE && first + i < frames; ++i)
      data.writeInt16LE(Math.round(16384 * Math.sin((2 * Math.PI * hertz * i) / RATE)),
                        44 + (first + i) * 4 + channel * 2);
  }
  return data;
}
const EVENTS = 40;
const eventStart = (i) => 1.0 + 0.613 * i; // every phase of the clock's timers and the quanta
const LATE_SECONDS = eventStart(EVENTS - 1) + 1.5;

async function makeBenchSite() {
  const out = path.join(root, "bench-site");
  await fs.rm(out, { recursive: true, force: true });
  await fs.mkdir(out, { recursive: true });
  for (const part of ["index.html", "page.js", "unzip.js", "page.css", "morvane.js", "morvane.wasm", "Welcome.mp3", "Help.mp3", "Cues"])
    await fs.cp(path.join(site, part), path.join(out, part), { recursive: true });
  const options = (start) => `  <options>\n    <event_startsound>${start}</event_startsound>\n` +
    "    <event_endsound>quiet.wav</event_endsound>\n    <event_keypresssound>quiet.wav</event_keypresssound>\n  </options>\n";
  // Late: the track beeps (left) at each branch's place; each branch's start sound is heard
  // on the right.
  const late = path.join(out, "Stories/Late");
  await fs.mkdir(late, { recursive: true });
  let events = "";
  for (let i = 0; i < EVENTS; ++i)
    events += `    <event name="b${i}"><timestart>${eventStart(i).toFixed(3)}</timestart>` +
      `<timefinish>${(eventStart(i) + 0.25).toFixed(3)}</timefinish><type>branch</type></event>\n`;
  await fs.writeFile(path.join(late, "story.xml"), `<?xml version="1.0"?>\n<story fileversion="1.0">\n${options("start.wav")}` +
    `  <chapter name="one">\n    <mediatrack><audiofile>track.wav</audiofile></mediatrack>\n${events}  </chapter>\n</story>\n`);
  await fs.writeFile(path.join(late, "track.wav"),
    wav(LATE_SECONDS, Array.from({ length: EVENTS }, (_, i) => ({ at: eventStart(i), hertz: 1000, length: 0.04, channel: 0 }))));
  await fs.writeFile(path.join(late, "start.wav"), wav(0.03, [{ at: 0, hertz: 2500, length: 0.03, channel: 1 }]));
  await fs.writeFile(path.join(late, "quiet.wav"), wav(0.05, []));
  // Keys: a question that waits; every key plays its answer, heard on the right.
  const keys = path.join(out, "Stories/Keys");
  await fs.mkdir(keys, { recursive: true });
  await fs.writeFile(path.join(keys, "story.xml"), `<?xml version="1.0"?>\n<story fileversion="1.0">\n${options("quiet.wav")}` +
    `  <chapter name="one">\n    <mediatrack><audiofile>track.wav</audiofile></mediatrack>\n` +
    `    <event name="ask"><timestart>0.5</timestart><timefinish>pause</timefinish><type>branch</type>\n` +
    `      <choice><input>*</input><action type="play" mfile="answer.wav"/></choice>\n    </event>\n  </chapter>\n</story>\n`);
  await fs.writeFile(path.join(keys, "track.wav"), wav(60, []));
  await fs.writeFile(path.join(keys, "answer.wav"), wav(0.1, [{ at: 0, hertz: 2500, length: 0.1, channel: 1 }]));
  await fs.writeFile(path.join(keys, "quiet.wav"), wav(0.05, []));
  execFileSync(process.execPath, [catalogueMaker, out, path.join(out, "catalogue.json")]);
}

const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function openPage(browser, url) {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  await page.evaluateOnNewDocument(installTap);
  await page.goto(url);
  await page.waitForFunction(() => window.benchTap && window.benchTap.blocks.length > 0, { timeout: 20000 });
  return { page, close: () => context.close() };
}

async function startToWelcome(browser, base) {
  const times = [];
  for (let run = 0; run < RUNS; ++run) {
    const { page, close } = await openPage(browser, `${base}/site/`);
    await page.waitForFunction(() => window.benchOnsets(0.01, 1)[0].length +
      window.benchOnsets(0.01, 1)[1].length > 0, { timeout: 20000, polling: 100 }).catch(() => {});
    const first = await page.evaluate(() => {
      const [left, right] = window.benchOnsets(0.01, 1);
      const at = Math.min(left[0] ?? Infinity, right[0] ?? Infinity);
      const clock = window.benchClock();
      return clock.performanceTime + (at - clock.contextTime) * 1000;
    });
    times.push(first);
    await close();
  }
  print("page_to_welcome_ms", ms(median(times)));
  print("page_to_welcome_worst_ms", ms(Math.max(...times)));
}

async function chooseAndPlay(page, name) {
  await page.waitForFunction(() => document.querySelectorAll('[role="option"]').length > 0);
  const names = await page.$$eval('[role="option"]', (options) => options.map((o) => o.textContent));
  await page.focus("#stories");
  for (let i = 0; i < names.indexOf(name); ++i) await page.keyboard.press("ArrowDown");
  await pause(300);
  await page.keyboard.press("Enter");
  await page.waitForFunction((n) => document.getElementById("announcer").textContent === `Playing ${n}`, {}, name);
}

async function lateness(browser, base) {
  const { page, close } = await openPage(browser, `${base}/bench-site/`);
  await chooseAndPlay(page, "Late");
  // The story's own sounds only: the welcome and the player's cues come before its first event,
  // the end's cue after its last.
  const from = await page.evaluate(() => window.benchTap.context.currentTime + 0.5);
  const until = from - 0.5 + eventStart(EVENTS - 1) + 0.3;
  await page.waitForFunction(() => document.getElementById("play").disabled === false,
                             { timeout: (LATE_SECONDS + 30) * 1000, polling: 200 });
  const [beeps, starts] = (await page.evaluate(() => window.benchOnsets(0.1, 0.1)))
    .map((found) => found.filter((at) => at >= from && at <= until));
  await close();
  const late = [];
  for (const start of starts) {
    const beep = beeps.filter((b) => b <= start + 0.05).pop();
    if (beep !== undefined && start - beep < 0.3) late.push((start - beep) * 1000);
  }
  print("late_events", late.length);
  print("late_of", EVENTS);
  print("late_median_ms", ms(median(late)));
  print("late_worst_ms", ms(Math.max(...late)));
  print("late_best_ms", ms(Math.min(...late)));
}

async function keyToSound(browser, base) {
  const { page, close } = await openPage(browser, `${base}/bench-site/`);
  await chooseAndPlay(page, "Keys");
  await pause(1500); // the question is open
  await page.evaluate(() => (window.benchTap.keys = []));
  for (let i = 0; i < 20; ++i) {
    await page.keyboard.press("KeyK");
    await pause(400 + 37 * (i % 5));
  }
  await pause(500);
  const { keys, answers, clock } = await page.evaluate(() => ({
    keys: window.benchTap.keys,
    answers: window.benchOnsets(0.1, 0.15)[1],
    clock: window.benchClock(),
  }));
  await close();
  // Each key's answer: the first onset after it, in the mixed output (on the context's clock,
  // from where it stood as the key came) and as it leaves for the device.
  const mixed = [];
  const device = [];
  for (const key of keys) {
    const answer = answers.find((at) => at >= key.context);
    if (answer === undefined || answer - key.context > 0.35) continue;
    mixed.push((answer - key.context) * 1000);
    device.push(clock.performanceTime + (answer - clock.contextTime) * 1000 - key.at);
  }
  print("key_answers", mixed.length);
  print("key_to_mix_ms", ms(median(mixed)));
  print("key_to_mix_worst_ms", ms(Math.max(...mixed)));
  print("key_to_device_ms", ms(median(device)));
  print("key_to_device_worst_ms", ms(Math.max(...device)));
  // Of which the browser's own output latency, as it states it.
  print("output_latency_ms", ms(clock.latency * 1000));
}

await sizes();
await makeBenchSite();
const server = await serve(root);
const base = `http://127.0.0.1:${server.address().port}`;
const browser = await launch();
try {
  await startToWelcome(browser, base);
  await lateness(browser, base);
  await keyToSound(browser, base);
} finally {
  await browser.close();
  server.close();
}
