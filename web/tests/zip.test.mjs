// A zipped story folder opened from disk: unpacked and played as a folder is; a zip that names a
// file outside its folder, unpacks to more than it says or than the limit, or is no zip at all,
// refused whole in the message box.
import assert from "node:assert/strict";
import fs from "node:fs/promises";
import os from "node:os";
import path from "node:path";
import zlib from "node:zlib";
import { fileURLToPath } from "node:url";
import { spoken, textOf, waitForTree } from "./accessibility.mjs";

const tutorial = path.join(path.dirname(fileURLToPath(import.meta.url)), "../../samples/Stories/Tutorial");

// A zip of [{ name, data, size? }] (deflated; `size` overrides the size it declares).
function zip(files) {
  const locals = [];
  const central = [];
  let offset = 0;
  for (const { name, data, size } of files) {
    const packed = zlib.deflateRawSync(data);
    const nameBytes = Buffer.from(name);
    const header = (signature, length) => {
      const b = Buffer.alloc(length);
      b.writeUInt32LE(signature, 0);
      return b;
    };
    const local = header(0x04034b50, 30);
    local.writeUInt16LE(20, 4);
    local.writeUInt16LE(0x800, 6);
    local.writeUInt16LE(8, 8);
    local.writeUInt32LE(packed.length, 18);
    local.writeUInt32LE(size ?? data.length, 22);
    local.writeUInt16LE(nameBytes.length, 26);
    const entry = header(0x02014b50, 46);
    entry.writeUInt16LE(20, 4);
    entry.writeUInt16LE(20, 6);
    entry.writeUInt16LE(0x800, 8);
    entry.writeUInt16LE(8, 10);
    entry.writeUInt32LE(packed.length, 20);
    entry.writeUInt32LE(size ?? data.length, 24);
    entry.writeUInt16LE(nameBytes.length, 28);
    entry.writeUInt32LE(offset, 42);
    locals.push(local, nameBytes, packed);
    central.push(entry, nameBytes);
    offset += local.length + nameBytes.length + packed.length;
  }
  const directory = Buffer.concat(central);
  const end = Buffer.alloc(22);
  end.writeUInt32LE(0x06054b50, 0);
  end.writeUInt16LE(files.length, 8);
  end.writeUInt16LE(files.length, 10);
  end.writeUInt32LE(directory.length, 12);
  end.writeUInt32LE(offset, 16);
  return Buffer.concat([...locals, directory, end]);
}

async function tutorialFiles(top) {
  const files = [];
  for (const entry of await fs.readdir(tutorial, { recursive: true, withFileTypes: true })) {
    if (!entry.isFile()) continue;
    const full = path.join(entry.parentPath ?? entry.path, entry.name);
    files.push({ name: `${top}${path.relative(tutorial, full)}`, data: await fs.readFile(full) });
  }
  return files;
}

async function openZip(page, site, name, bytes) {
  const folder = await fs.mkdtemp(path.join(os.tmpdir(), "morvane-zip-"));
  const file = path.join(folder, name);
  await fs.writeFile(file, bytes);
  try {
    await page.goto(site);
    await waitForTree(page, "the story list", (n) => n.some((x) => x.role === "option") || undefined);
    await (await page.$("#zip")).uploadFile(file);
    return await waitForTree(page, "the zip opened or refused", (nodes) => {
      const dialog = nodes.find((n) => n.role === "alertdialog");
      if (dialog) return { refused: textOf(nodes, dialog) };
      const names = nodes.filter((n) => n.role === "option").map((n) => n.name);
      return names.length > 2 ? { names } : undefined;
    });
  } finally {
    await fs.rm(folder, { recursive: true, force: true });
  }
}

export default [
  {
    name: "a zipped story folder is listed, chosen and played",
    async run({ page, site }) {
      const opened = await openZip(page, site, "tale.zip", zip(await tutorialFiles("Zipped Tale/")));
      assert.deepEqual(opened, { names: ["Castle", "Tutorial", "Zipped Tale"] });
      await page.focus("#stories");
      await page.keyboard.press("Enter");
      await waitForTree(page, '"Playing Zipped Tale"', (n) => spoken(n) === "Playing Zipped Tale" || undefined);
    },
  },
  {
    name: "zips that are refused whole, each with its reason",
    async run({ page, site }) {
      const script = await fs.readFile(path.join(tutorial, "story.xml"));
      const cases = [
        ["outside its folder", [{ name: "../story.xml", data: script }], 'named "../story.xml", outside'],
        ["an absolute name", [{ name: "/tmp/story.xml", data: script }], 'named "/tmp/story.xml", outside'],
        ["more than it declares", [{ name: "story.xml", data: script }, { name: "zeros.mp3", data: Buffer.alloc(4 << 20), size: 1000 }], "unpacks to more than it declares"],
        ["more than the limit", [{ name: "story.xml", data: script }, { name: "big.mp3", data: Buffer.alloc(10), size: 300 << 20 }], "unpack to more than 256 MB"],
        ["no story script", [{ name: "notes.txt", data: Buffer.from("hello") }], "no story script"],
      ];
      for (const [what, files, reason] of cases) {
        const opened = await openZip(page, site, "bad.zip", zip(files));
        assert.ok(opened.refused?.includes(reason), `${what}: ${JSON.stringify(opened)}`);
        assert.ok(opened.refused.includes('The zipped story "bad.zip" cannot be opened.'), what);
      }
      const notZip = await openZip(page, site, "bad.zip", Buffer.from("not a zip at all"));
      assert.ok(notZip.refused?.includes("it is not a zip file"), JSON.stringify(notZip));
    },
  },
];
