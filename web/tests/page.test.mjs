// The page as a listener meets it, read through Chromium's accessibility tree: the story list,
// the buttons, and what the live region says as keys reach the player.
import assert from "node:assert/strict";
import { spoken, textOf, waitForTree } from "./accessibility.mjs";

const options = (nodes) => nodes.filter((n) => n.role === "option");

async function storyNames(page) {
  return waitForTree(page, "the story list", (nodes) => {
    const found = options(nodes).map((n) => n.name);
    return found.length ? found : undefined;
  });
}

// Presses a key (or does `act`) and waits for the live region to say `words`.
async function expectSaid(page, act, words) {
  if (typeof act === "string") await page.keyboard.press(act);
  else await act();
  await waitForTree(page, `"${words}" in the live region after ${act}`, (nodes) =>
    spoken(nodes) === words || undefined);
}

// Which of Play and Abort can be pressed.
const buttons = (nodes) =>
  Object.fromEntries(nodes.filter((n) => n.role === "button").map((n) => [n.name, !n.properties.disabled]));

export default [
  {
    name: "the site's stories in a listbox, in the library's order, each named as the focus moves",
    async run({ page, site }) {
      await page.goto(site);
      assert.deepEqual(await storyNames(page), ["Castle", "Tutorial"]);
      const focused = (nodes) => {
        const list = nodes.find((n) => n.role === "listbox");
        const selected = options(nodes).find((n) => n.properties.selected);
        return list?.properties.focused && selected ? selected.name : undefined;
      };
      assert.equal(await waitForTree(page, "the focused list", focused), "Castle");
      for (const [key, want] of [["ArrowDown", "Tutorial"], ["ArrowUp", "Castle"]]) {
        await expectSaid(page, key, want);
        assert.equal(focused(await waitForTree(page, "the tree", (n) => n)), want);
      }
    },
  },
  {
    name: "play, pause, volume, speed and stop are announced, from the list and from a button",
    async run({ page, site }) {
      await page.goto(site);
      await storyNames(page);
      await expectSaid(page, "Enter", "Playing Castle");
      const playing = await waitForTree(page, "the buttons", (nodes) => buttons(nodes));
      assert.deepEqual([playing.Play, playing.Abort], [false, true]);
      await expectSaid(page, "F5", "Paused");
      await page.focus("#abort"); // a control that takes no typing
      await expectSaid(page, "F5", "Resumed");
      await expectSaid(page, "PageDown", "Volume 90 percent");
      await page.keyboard.down("Control");
      await expectSaid(page, "ArrowUp", "Speed 1.1");
      await page.keyboard.up("Control");
      await expectSaid(page, "Escape", "Stopped");
      const idle = await waitForTree(page, "the buttons", (nodes) => buttons(nodes));
      assert.deepEqual([idle.Play, idle.Abort], [true, false]);
    },
  },
  {
    name: "a published site lists its one story and plays it",
    async run({ page, base }) {
      await page.goto(`${base}/published/`);
      assert.deepEqual(await storyNames(page), ["Tutorial #1"]);
      await expectSaid(page, "Enter", "Playing Tutorial #1");
      await expectSaid(page, "Escape", "Stopped"); // it loaded: a story that did not is not stopped
    },
  },
  {
    name: "the volume is kept in the browser's storage for the next visit; damaged, it is ignored",
    async run({ page, site }) {
      const stepDown = async (words) => {
        await storyNames(page);
        await page.focus("#stories");
        await expectSaid(page, "PageDown", words);
      };
      await page.goto(site);
      await stepDown("Volume 90 percent");
      await page.reload();
      await stepDown("Volume 80 percent");
      await page.evaluate(() => localStorage.setItem("morvane:/state/settings", "volume=loud\n"));
      await page.reload();
      await stepDown("Volume 90 percent");
    },
  },
  {
    name: "a kept place is in the browser's storage: after a reload Ctrl+Enter continues there; damaged, it is ignored",
    async run({ page, site }) {
      const storyTime = async () => parseFloat(await page.$eval("#time", (e) => e.textContent));
      const placeKey = () =>
        page.evaluate(() => Object.keys(localStorage).find((key) => key.endsWith(".place")) || "");
      await page.goto(site);
      await storyNames(page);
      await expectSaid(page, "Enter", "Playing Castle");
      // Forward (never past the next event) to the question at 10.88 s: once the story is there,
      // the passage heard from there is kept as the place.
      const keptMs = async () => {
        const key = await placeKey();
        const kept = key ? await page.evaluate((k) => localStorage.getItem(k), key) : "";
        return /^chapter=gate$/m.test(kept) ? Number(/^trackMs=(\d+)$/m.exec(kept)?.[1]) : -1;
      };
      for (let tries = 0; (await keptMs()) < 10800; ++tries) {
        assert.ok(tries < 60, `no place kept at the question (kept at ${await keptMs()} ms)`);
        if ((await storyTime()) < 10.5) await page.keyboard.press("ArrowRight");
        await new Promise((resolve) => setTimeout(resolve, 300));
      }
      assert.ok((await keptMs()) <= 11000, `kept at ${await keptMs()} ms, not at the question`);
      const key = await placeKey();
      const continued = async () => {
        await page.reload();
        await storyNames(page);
        await page.focus("#stories");
        await page.keyboard.down("Control");
        await expectSaid(page, "Enter", "Playing Castle");
        await page.keyboard.up("Control");
        await new Promise((resolve) => setTimeout(resolve, 500));
        return storyTime();
      };
      const at = await continued();
      assert.ok(at >= 10.8 && at < 14, `continued at ${at} s, not at the question (10.88 s)`);
      await expectSaid(page, "Escape", "Stopped");
      await page.evaluate((k) => localStorage.setItem(k, "morvane-place 1\nchapter=gate\ntrackMs=lots\n"), key);
      const fresh = await continued();
      assert.ok(fresh < 3, `a damaged place was not ignored: continued at ${fresh} s`);
    },
  },
  {
    name: "a browser's storage that refuses the places is said once, as a desktop's unwritable folder",
    async run({ page, site }) {
      await page.evaluateOnNewDocument(() => {
        Storage.prototype.setItem = () => {
          throw new DOMException("full", "QuotaExceededError");
        };
      });
      await page.goto(site);
      await storyNames(page);
      // The first place is kept as the story starts: the box says so then (the page behind it,
      // and its live region, are out of reach while it is open), and only then.
      await page.keyboard.press("Enter");
      const text = await waitForTree(page, "the message box", (nodes) => {
        const box = nodes.find((n) => n.role === "alertdialog");
        return box ? textOf(nodes, box) : undefined;
      });
      assert.match(text, /Places cannot be kept this time/);
      assert.match(await page.$eval("#message-detail", (e) => e.textContent), /QuotaExceededError/);
      await page.keyboard.press("Enter"); // the box closes; the story plays on
      await waitForTree(page, "the box closed", (n) => !n.some((x) => x.role === "alertdialog") || undefined);
      await expectSaid(page, "Escape", "Stopped");
      const tree = await waitForTree(page, "the tree", (n) => n);
      assert.ok(!tree.some((n) => n.role === "alertdialog"), "a second refusal was told again");
    },
  },
];
