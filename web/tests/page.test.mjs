// The page as a listener meets it: the story list and what the live region says.
import assert from "node:assert/strict";
import { spoken, waitForTree } from "./accessibility.mjs";

const options = (nodes) => nodes.filter((n) => n.role === "option");

export default [
  {
    name: "the site's stories in a listbox, in the library's order, named as the focus moves",
    async run({ page, site }) {
      await page.goto(site);
      const names = await waitForTree(page, "the story list", (nodes) => {
        const found = options(nodes).map((n) => n.name);
        return found.length ? found : undefined;
      });
      assert.deepEqual(names, ["Castle", "Tutorial"]);
      await waitForTree(page, "the sound note in the live region", (nodes) =>
        spoken(nodes) === "Press any key or click to turn the sound on." || undefined);

      const focused = (nodes) => {
        const list = nodes.find((n) => n.role === "listbox");
        const selected = options(nodes).find((n) => n.properties.selected);
        return list?.properties.focused && selected ? selected.name : undefined;
      };
      assert.equal(await waitForTree(page, "the focused list", focused), "Castle");
      for (const [key, want] of [["ArrowDown", "Tutorial"], ["ArrowDown", "Tutorial"], ["ArrowUp", "Castle"]]) {
        await page.keyboard.press(key);
        await waitForTree(page, `"${want}" after ${key}`, (nodes) => focused(nodes) === want || undefined);
      }
    },
  },
  {
    name: "a published site lists its one story",
    async run({ page, base }) {
      await page.goto(`${base}/published/`);
      const names = await waitForTree(page, "the story list", (nodes) => {
        const found = options(nodes).map((n) => n.name);
        return found.length ? found : undefined;
      });
      assert.deepEqual(names, ["Tutorial"]);
    },
  },
];
