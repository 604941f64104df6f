// The samples played to an ending through the page, by keys alone: the listener's Forward
// (Right, never past the next event) brings each question near, the answer is typed inside its
// window, and the end is heard in the live region. Waits are on what the page shows, so a busy
// machine only slows it.
import assert from "node:assert/strict";
import { spoken, waitForTree } from "./accessibility.mjs";

const storyTime = async (page) => parseFloat(await page.$eval("#time", (e) => e.textContent));
const spokenNow = async (page) => spoken(await waitForTree(page, "the tree", (n) => n));
const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Goes forward until the chapter's track has reached `seconds`, where a question opens, then
// presses `key` (a key's name: "Space", "KeyY"), which the story takes: the key display shows
// `shown`.
async function answerAt(page, seconds, key, shown) {
  for (let tries = 0; (await storyTime(page)) < seconds; ++tries) {
    assert.ok(tries < 100, `the story time never reached ${seconds}`);
    if ((await storyTime(page)) < seconds - 0.5) await page.keyboard.press("ArrowRight");
    await pause(300);
  }
  await pause(300); // the clock's tick opens the question
  const before = await page.evaluate(() => window.keysShown.length);
  await page.keyboard.press(key);
  // The display may be blanked again at once, as the question closes.
  await page.waitForFunction((n, k) => window.keysShown.slice(n).includes(k), {}, before, shown);
}

// Goes forward until the story is on a new chapter's track (its time falls back).
async function nextChapter(page) {
  const from = await storyTime(page);
  for (let tries = 0; (await storyTime(page)) >= from; ++tries) {
    assert.ok(tries < 200, `no new chapter after ${from}`);
    await page.keyboard.press("ArrowRight");
    await pause(300);
  }
}

// Each answer: where its question opens on the chapter's track, the key as the story shows it,
// and whether a new chapter comes first.
const PATHS = [
  // Up the ivy and home, at twice the speed: the questions open at their places all the same.
  { story: "Castle", speed: "2", answers: [[22.53, "W"], [27.35, "L", "new chapter"]] },
  // Through the gate, past the knight, to the crown.
  { story: "Castle", answers: [[22.53, "K"], [19.43, "F", "new chapter"], [27.35, "O", "new chapter"]] },
  // Ready (the track waits), the bird, the riddle solved, and goodbye.
  { story: "Tutorial", answers: [[42.43, "Sp"], [68.96, "Y"], [13.98, "C", "new chapter"], [42.64, "E"]] },
];
const keyNamed = (shown) => (shown === "Sp" ? "Space" : `Key${shown}`);

export default PATHS.map(({ story, speed, answers }) => ({
  name: `${story} by ${answers.map(([, key]) => key).join(", ")} to its end${speed ? ` at speed ${speed}` : ""}`,
  async run({ page, site }) {
    await page.goto(site);
    const names = await waitForTree(page, "the story list", (nodes) => {
      const found = nodes.filter((n) => n.role === "option").map((n) => n.name);
      return found.length ? found : undefined;
    });
    for (let i = 0; i < names.indexOf(story); ++i) await page.keyboard.press("ArrowDown");
    // Every key the display shows, however briefly.
    await page.evaluate(() => {
      window.keysShown = [];
      const display = document.getElementById("key");
      new MutationObserver(() => display.textContent && window.keysShown.push(display.textContent))
        .observe(display, { childList: true, characterData: true, subtree: true });
    });
    await page.keyboard.press("Enter");
    await waitForTree(page, `"Playing ${story}"`, (n) => spoken(n) === `Playing ${story}` || undefined);
    for (let presses = 0; speed && (await spokenNow(page)) !== `Speed ${speed}`; ++presses) {
      assert.ok(presses < 30, `never at speed ${speed}`);
      await page.keyboard.down("Control");
      await page.keyboard.press("ArrowUp");
      await page.keyboard.up("Control");
      await pause(150);
    }
    for (const [seconds, key, newChapter] of answers) {
      if (newChapter) await nextChapter(page);
      await answerAt(page, seconds, keyNamed(key), key);
    }
    // The ending's own sound plays out first.
    await waitForTree(page, '"Story ended"', (n) => spoken(n) === "Story ended" || undefined, 60000);
  },
}));
