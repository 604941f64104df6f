// Runs the browser tests: serves the built site and the test pages on 127.0.0.1, starts
// Debian's chromium headless, and runs each *.test.mjs here. Exits non-zero when one fails.
// Usage: SITE=build-web/site node web/tests/run.mjs [NAME_PART]
import fs from "node:fs/promises";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { launch, serve } from "./harness.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const site = path.resolve(process.env.SITE || path.join(here, "../../build-web/site"));
const root = path.dirname(site); // holds site/ and test-pages/
const only = process.argv[2] || "";

const server = await serve(root);
const base = `http://127.0.0.1:${server.address().port}`;
const browser = await launch();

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
