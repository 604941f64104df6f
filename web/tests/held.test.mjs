// Before the listener's first key or click the browser holds the page's sound: the page says so
// in speech, and the welcome is held, not lost: it plays from its beginning once a key comes.
import assert from "node:assert/strict";
import { spoken, waitForTree } from "./accessibility.mjs";
import { installTap, launch } from "./harness.mjs";

export default [
  {
    name: "the welcome is held until the first key, and the page says so",
    async run({ site }) {
      // A browser of its own, with the usual rule: no sound before a key or click.
      const browser = await launch({ held: true });
      try {
        const page = await browser.newPage();
        await page.evaluateOnNewDocument(installTap);
        await page.goto(site);
        await waitForTree(page, "the sound's note in the live region", (nodes) =>
          spoken(nodes) === "Press any key or click to turn the sound on." || undefined);
        await new Promise((resolve) => setTimeout(resolve, 500));
        assert.equal(await page.evaluate(() => window.benchTap.context.state), "suspended");
        assert.equal(await page.evaluate(() => window.benchTap.blocks.length), 0, "nothing sounded");
        await page.focus("#stories");
        await page.keyboard.press("Shift");
        await page.waitForFunction(() => window.benchOnsets(0.01, 1).some((found) => found.length),
                                   { timeout: 10000, polling: 100 });
        const first = await page.evaluate(() => Math.min(...window.benchOnsets(0.01, 1).flat()));
        assert.ok(first < 1, `the welcome was cut: its first sound at ${first} s of the page's sound`);
      } finally {
        await browser.close();
      }
    },
  },
];
