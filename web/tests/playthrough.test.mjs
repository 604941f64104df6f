// The samples played to an ending through the page, by keys alone: the listener's Forward
// (Right, never past the next event) brings each question near, the answer is typed inside its
// window, and the end is heard in the live region. Waits are on what the page shows, so a busy
// machine only slows it.
import assert from "node:assert/strict";
import { spoken, waitForTree } from "./accessibility.mjs";

const storyTime = async (page) => parseFloat(await page.$eval("#time", (e) => e.textContent));
const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Goes forward until the chapter's track is past `seconds`, then types `key`, which the story
// takes (the key display shows it).
async function answerAt(page, seconds, key) {
  for (let tries = 0; (await storyTime(page)) < seconds + 0.3; ++tries) {
    assert.ok(tries < 100, `the story time never reached ${seconds}`);
    if ((await storyTime(page)) < seconds - 0.5) await page.keyboard.press("ArrowRight");
    await pause(300);
  }
  await page.keyboard.press(`Key${key}`);
  await page.waitForFunction((k) => document.getElementById("key").textContent === k, {}, key);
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

// Each answer: where its question opens on the chapter's track, the key, and whether a new
// chapter comes first.
const PATHS = [
  // Up the ivy and home.
  { story: "Castle", answers: [[22.53, "W"], [27.35, "L", "new chapter"]] },
  // Through the gate, past the knight, to the crown.
  { story: "Castle", answers: [[22.53, "K"], [19.43, "F", "new chapter"], [27.35, "O", "new chapter"]] },
];

export default PATHS.map(({ story, answers }) => ({
  name: `${story} by ${answers.map(([, key]) => key).join(", ")} to its end`,
  async run({ page, site }) {
    await page.goto(site);
    await waitForTree(page, "the story list", (nodes) =>
      nodes.some((n) => n.role === "option" && n.name === story) || undefined);
    await page.keyboard.press("Enter");
    await waitForTree(page, `"Playing ${story}"`, (n) => spoken(n) === `Playing ${story}` || undefined);
    for (const [seconds, key, newChapter] of answers) {
      if (newChapter) await nextChapter(page);
      await answerAt(page, seconds, key);
    }
    // The ending's own sound plays out first.
    await waitForTree(page, '"Story ended"', (n) => spoken(n) === "Story ended" || undefined, 60000);
  },
}));
