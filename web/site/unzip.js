// Reads a zipped story folder the listener opens: the zip's own directory, and each file
// inflated by the browser's DecompressionStream. A zip is outside input: what it may
// hold is limited, and a file named outside the story's folder, one that unpacks to more than it
// declares, or more than the limits, refuses the whole zip with a reason the listener is told.
"use strict";

const ZIP_LIMITS = {
  bytes: 256 * 1024 * 1024, // the zip itself, and all it unpacks to
  files: 10000,
};

class ZipRefused extends Error {}

// The zip's files as [{ path, read }], `path` inside the story's folder ("sfx/key.mp3"), `read`
// resolving to its bytes; and the folder's name: the zip's one top folder, else the zip's name.
// Throws ZipRefused with the reason.
async function readZip(file) {
  const mb = (bytes) => `${Math.round(bytes / (1024 * 1024))} MB`;
  if (file.size > ZIP_LIMITS.bytes) throw new ZipRefused(`it is larger than ${mb(ZIP_LIMITS.bytes)}`);
  const bytes = new Uint8Array(await file.arrayBuffer());
  const view = new DataView(bytes.buffer);
  // The end of the zip's directory: its signature within the last 64 KB and 22 bytes.
  let end = -1;
  for (let at = bytes.length - 22; at >= Math.max(0, bytes.length - 65557); --at) {
    if (view.getUint32(at, true) === 0x06054b50) {
      end = at;
      break;
    }
  }
  if (end < 0) throw new ZipRefused("it is not a zip file");
  const count = view.getUint16(end + 10, true);
  const directorySize = view.getUint32(end + 12, true);
  const directoryAt = view.getUint32(end + 16, true);
  if (view.getUint16(end + 4, true) !== 0 || count === 0xffff || directoryAt === 0xffffffff)
    throw new ZipRefused("it is split in parts or in the large (ZIP64) form, which the page cannot read");
  if (count > ZIP_LIMITS.files) throw new ZipRefused(`it holds more than ${ZIP_LIMITS.files} files`);
  if (directoryAt + directorySize > end) throw new ZipRefused("its directory is damaged");

  const entries = [];
  let total = 0;
  for (let at = directoryAt, i = 0; i < count; ++i) {
    if (at + 46 > end || view.getUint32(at, true) !== 0x02014b50) throw new ZipRefused("its directory is damaged");
    const flags = view.getUint16(at + 8, true);
    const method = view.getUint16(at + 10, true);
    const packed = view.getUint32(at + 20, true);
    const size = view.getUint32(at + 24, true);
    const nameLength = view.getUint16(at + 28, true);
    const extraLength = view.getUint16(at + 30, true);
    const commentLength = view.getUint16(at + 32, true);
    const localAt = view.getUint32(at + 42, true);
    const raw = bytes.subarray(at + 46, at + 46 + nameLength);
    // Names are UTF-8 when flag 11 says so, and in practice; anything else is read byte by byte.
    let name;
    try {
      name = new TextDecoder("utf-8", { fatal: true }).decode(raw);
    } catch {
      name = String.fromCharCode(...raw);
    }
    at += 46 + nameLength + extraLength + commentLength;
    if (name.endsWith("/")) continue; // a folder
    const parts = name.split("/").filter((part) => part !== "" && part !== ".");
    if (name.startsWith("/") || /^[A-Za-z]:/.test(name) || name.includes("\\") ||
        parts.includes("..") || parts.some((part) => part.includes("\0")) || !parts.length)
      throw new ZipRefused(`it holds a file named "${name}", outside the story's folder`);
    if (flags & 1) throw new ZipRefused(`"${name}" in it is encrypted`);
    if (method !== 0 && method !== 8)
      throw new ZipRefused(`"${name}" in it is compressed in a way the page cannot read`);
    total += size;
    if (total > ZIP_LIMITS.bytes)
      throw new ZipRefused(`it would unpack to more than ${mb(ZIP_LIMITS.bytes)}`);
    entries.push({ parts, name, method, packed, size, localAt });
  }

  // All of it unpacked now, so that a zip is refused whole or opened whole.
  const files = [];
  for (const entry of entries) files.push({ parts: entry.parts, data: await unpack(bytes, view, entry) });
  const tops = new Set(files.map((f) => (f.parts.length > 1 ? f.parts[0] : "")));
  const oneFolder = tops.size === 1 && !tops.has("") ? [...tops][0] : "";
  return {
    name: oneFolder || file.name.replace(/\.zip$/i, "").replace(/^\.+$/, "") || "Zipped story",
    files: files.map((f) => ({
      path: (oneFolder ? f.parts.slice(1) : f.parts).join("/"),
      read: async () => f.data.slice(0), // decoding takes the bytes it is given
    })),
  };
}

// One file's bytes, inflated; refused when it unpacks to more or less than it declares.
async function unpack(bytes, view, entry) {
  const at = entry.localAt;
  if (at + 30 > bytes.length || view.getUint32(at, true) !== 0x04034b50)
    throw new ZipRefused(`"${entry.name}" in it is damaged`);
  const start = at + 30 + view.getUint16(at + 26, true) + view.getUint16(at + 28, true);
  if (start + entry.packed > bytes.length) throw new ZipRefused(`"${entry.name}" in it is damaged`);
  const packed = bytes.subarray(start, start + entry.packed);
  if (entry.method === 0) {
    if (entry.packed !== entry.size) throw new ZipRefused(`"${entry.name}" in it is damaged`);
    return packed.slice().buffer;
  }
  const out = new Uint8Array(entry.size);
  let got = 0;
  const reader = new Blob([packed]).stream().pipeThrough(new DecompressionStream("deflate-raw")).getReader();
  try {
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      if (got + value.length > entry.size) throw new ZipRefused(`"${entry.name}" in it unpacks to more than it declares`);
      out.set(value, got);
      got += value.length;
    }
  } catch (error) {
    reader.cancel().catch(() => {});
    throw error instanceof ZipRefused ? error : new ZipRefused(`"${entry.name}" in it is damaged`);
  }
  if (got !== entry.size) throw new ZipRefused(`"${entry.name}" in it is damaged`);
  return out.buffer;
}
