// What the browser tests and the browser's benchmark share: the site and the test pages served
// on 127.0.0.1, and Debian's chromium headless.
import http from "node:http";
import fs from "node:fs/promises";
import path from "node:path";
import puppeteer from "puppeteer-core";

const TYPES = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript",
  ".mjs": "text/javascript",
  ".wasm": "application/wasm",
  ".json": "application/json",
  ".mp3": "audio/mpeg",
  ".wav": "audio/wav",
  ".css": "text/css",
  ".svg": "image/svg+xml",
};

// Serves the folder `root` (which holds site/, test-pages/ and the published sites); resolves to
// the server, listening on a free port.
export function serve(root) {
  const server = http.createServer(async (request, response) => {
    const urlPath = decodeURIComponent(new URL(request.url, "http://x").pathname);
    let file = path.join(root, path.normalize(urlPath).replace(/^(\.\.[/\\])+/, ""));
    if (urlPath.endsWith("/")) file = path.join(file, "index.html");
    if (!file.startsWith(root + path.sep)) {
      response.writeHead(403).end();
      return;
    }
    try {
      const body = await fs.readFile(file);
      response.writeHead(200, { "Content-Type": TYPES[path.extname(file)] || "application/octet-stream" });
      response.end(body);
    } catch {
      response.writeHead(404).end();
    }
  });
  return new Promise((resolve) => server.listen(0, "127.0.0.1", () => resolve(server)));
}

// Debian's chromium, headless, its sound sent to no device; allowed before the first key or
// click unless `held`.
export function launch({ held = false } = {}) {
  return puppeteer.launch({
    executablePath: process.env.CHROMIUM || "/usr/bin/chromium",
    headless: true,
    args: [
      ...(process.getuid && process.getuid() === 0 ? ["--no-sandbox"] : []),
      "--mute-audio",
      ...(held ? [] : ["--autoplay-policy=no-user-gesture-required"]),
    ],
  });
}

// The tap on the page's mixed output, put in (page.evaluateOnNewDocument) before the page's own
// script makes its AudioContext: the context's destination is a gain node into test-pages/tap.js,
// which records what passes. window.benchOnsets and window.benchClock read the recording.
export function installTap() {
  const Original = window.AudioContext;
  window.AudioContext = class extends Original {
    constructor(...args) {
      super(...args);
      const destination = Object.getOwnPropertyDescriptor(BaseAudioContext.prototype, "destination").get.call(this);
      const input = new GainNode(this);
      Object.defineProperty(this, "destination", { value: input });
      const tap = { context: this, blocks: [], keys: [] };
      window.benchTap = tap;
      tap.ready = this.audioWorklet.addModule("/test-pages/tap.js").then(() => {
        const node = new AudioWorkletNode(this, "morvane-tap", {
          numberOfInputs: 1, numberOfOutputs: 1, outputChannelCount: [2],
          channelCount: 2, channelCountMode: "explicit",
        });
        node.port.onmessage = (message) => tap.blocks.push(message.data);
        input.connect(node);
        node.connect(destination);
        tap.firstFrame = null;
      });
    }
  };
  // Each key: when it came (the performance clock) and where the context's clock stood.
  window.addEventListener("keydown", (event) => {
    window.benchTap?.keys.push({ at: event.timeStamp, context: window.benchTap.context.currentTime });
  }, true);

  // In the page: the onsets in the recording, per channel, as context seconds: a sample above
  // `level` after at least `gap` seconds below it.
  window.benchOnsets = function (level, gap) {
    const tap = window.benchTap;
    const rate = tap.context.sampleRate;
    const found = [[], []];
    const last = [-Infinity, -Infinity];
    for (const block of tap.blocks) {
      let frame = block.frame;
      for (let part = 0; part < block.channels[0].length; ++part) {
        const length = block.channels[0][part].length;
        for (let c = 0; c < 2; ++c) {
          const data = block.channels[c][part];
          for (let i = 0; i < length; ++i) {
            if (Math.abs(data[i]) < level) continue;
            const at = (frame + i) / rate;
            if (at - last[c] > gap) found[c].push(at);
            last[c] = at;
          }
        }
        frame += length;
      }
    }
    return found;
  };

  // In the page: context seconds to the performance clock of the moment they leave for the device.
  window.benchClock = function () {
    const { contextTime, performanceTime } = window.benchTap.context.getOutputTimestamp();
    return { contextTime, performanceTime, latency: (window.benchTap.context.baseLatency || 0) + (window.benchTap.context.outputLatency || 0) };
  };
}

