// A story folder the listener opens from disk: listed after the site's by the player's own scan,
// chosen and named, played; a damaged one answered by the message box.
import assert from "node:assert/strict";
import fs from "node:fs/promises";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { spoken, textOf, waitForTree } from "./accessibility.mjs";

const samples = path.join(path.dirname(fileURLToPath(import.meta.url)), "../../samples/Stories");

async function storyFolder(name, script) {
  const root = await fs.mkdtemp(path.join(os.tmpdir(), "morvane-web-"));
  const folder = path.join(root, name);
  await fs.cp(path.join(samples, "Tutorial"), folder, { recursive: true });
  if (script !== undefined) await fs.writeFile(path.join(folder, "story.xml"), script);
  return { folder, remove: () => fs.rm(root, { recursive: true, force: true }) };
}

async function open(page, site, folder) {
  await page.goto(site);
  await waitForTree(page, "the story list", (n) => n.some((x) => x.role === "option") || undefined);
  const input = await page.$("#folder");
  await input.uploadFile(folder); // as the browser's folder picker gives it: a change event
}

export default [
  {
    name: "an opened folder is listed after the site's stories, chosen, named and played",
    async run({ page, site }) {
      const story = await storyFolder("My Tale");
      try {
        await open(page, site, story.folder);
        await waitForTree(page, '"My Tale" said', (n) => spoken(n) === "My Tale" || undefined);
        const names = (await waitForTree(page, "the list", (n) => n))
          .filter((n) => n.role === "option").map((n) => n.name);
        assert.deepEqual(names, ["Castle", "Tutorial", "My Tale"]);
        await page.focus("#stories");
        await page.keyboard.press("Enter");
        await waitForTree(page, '"Playing My Tale"', (n) => spoken(n) === "Playing My Tale" || undefined);
      } finally {
        await story.remove();
      }
    },
  },
  {
    name: "an opened story that does not load is told in the message box, which has the keys",
    async run({ page, site }) {
      const story = await storyFolder("Broken", "<story><chapter");
      try {
        await open(page, site, story.folder);
        await waitForTree(page, '"Broken" said', (n) => spoken(n) === "Broken" || undefined);
        await page.focus("#stories");
        await page.keyboard.press("Enter");
        const text = await waitForTree(page, "the message box", (nodes) => {
          const box = nodes.find((n) => n.role === "alertdialog");
          return box ? textOf(nodes, box) : undefined;
        });
        assert.match(text, /Story file could not be loaded/);
        await page.keyboard.press("Enter"); // its OK button has the focus
        await waitForTree(page, "the box closed", (n) => !n.some((x) => x.role === "alertdialog") || undefined);
      } finally {
        await story.remove();
      }
    },
  },
];
