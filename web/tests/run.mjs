// Runs the browser tests: serves the built site and the test pages on 127.0.0.1, starts
// Debian's chromium headless, and runs each *.test.mjs here. Exits non-zero when one fails.
// Usage: SITE=build-web/site node web/tests/run.mjs [NAME_PART]
import http from "node:http";
import fs from "node:fs/promises";
import path from "node:path";
import { fileURLToPath } from "node:url";
import puppeteer from "puppeteer-core";

const here = path.dirname(fileURLToPath(import.meta.url));
const site = path.resolve(process.env.SITE || path.join(here, "../../build-web/site"));
const root = path.dirname(site); // holds site/ and test-pages/
const only = process.argv[2] || "";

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

function serve() {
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

const server = await serve();
const base = `http://127.0.0.1:${server.address().port}`;
const browser = await puppeteer.launch({
  executablePath: process.env.CHROMIUM || "/usr/bin/chromium",
  headless: true,
  args: [
    ...(process.getuid && process.getuid() === 0 ? ["--no-sandbox"] : []),
    "--mute-audio",
    "--autoplay-policy=no-user-gesture-required",
  ],
});

let failed = 0;
let ran = 0;
try {
  const files = (await fs.readdir(here)).filter((f) => f.endsWith(".test.mjs")).sort();
  for (const file of files) {
    const { default: tests } = await import(path.join(here, file));
    for (const test of tests) {
      const name = `${file.replace(".test.mjs", "")}: ${test.name}`;
      if (!name.includes(only)) continue;
      ++ran;
      // Each test in a context of its own: no storage carried over from another.
      const context = await browser.createBrowserContext();
      const page = await context.newPage();
      const errors = [];
      page.on("pageerror", (error) => errors.push(String(error)));
      // A refused script or a blocked load (the Content-Security-Policy) is a console error.
      page.on("console", (message) => {
        if (message.type() === "error" && !message.location()?.url?.endsWith("/favicon.ico"))
          errors.push(message.text());
      });
      try {
        await test.run({ page, base, site: `${base}/site/`, pages: `${base}/test-pages/` });
        if (errors.length) throw new Error(`the page reported errors: ${errors.join("; ")}`);
        console.log(`PASS ${name}`);
      } catch (error) {
        ++failed;
        console.log(`FAIL ${name}\n  ${String(error.stack || error).replaceAll("\n", "\n  ")}`);
      } finally {
        await context.close();
      }
    }
  }
} finally {
  await browser.close();
  server.close();
}
console.log(`${ran - failed} of ${ran} browser tests passed`);
process.exit(failed || !ran ? 1 : 0);
