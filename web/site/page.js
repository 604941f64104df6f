// The page's adapter: it loads the module, the catalogue and the sounds, turns the browser's
// events into the player's calls (keys by the player's key names), and shows and speaks what
// the player reports. What a key or a click does is the player's to decide.
"use strict";

// In the module's file system: the program folder (the site's own files) and the folder of the
// listener's stories, which holds the story folders they open from disk.
const APP_FOLDER = "/site/";
const LISTENER_STORIES = "/listener/Stories/";
// The player's own files, kept in the browser's storage between visits (see keepState).
const STATE = "/state";
const SETTINGS = `${STATE}/settings`;
const STORED = "morvane:"; // the prefix of the storage's keys, before the file's path

const $ = (id) => document.getElementById(id);
const page = {
  region: $("player"),
  stories: $("stories"),
  play: $("play"),
  abort: $("abort"),
  open: $("open"),
  folder: $("folder"),
  openZip: $("open-zip"),
  zip: $("zip"),
  key: $("key"),
  time: $("time"),
  paused: $("paused"),
  announcer: $("announcer"),
  dialog: $("message"),
  chosen: -1,
  module: null,
  context: null,
  storageRefused: false, // said once a visit
};

// ---- What the player reports (PageView).
const view = {
  showPlaying(playing) {
    page.play.disabled = playing;
    page.abort.disabled = !playing;
    page.open.disabled = playing; // the list changes only while idle
    page.openZip.disabled = playing;
  },
  showKey(text) {
    page.key.textContent = text;
  },
  showTime(text) {
    page.time.textContent = text;
  },
  showPaused(paused) {
    page.paused.hidden = !paused;
  },
  showMessage(text, detail) {
    $("message-text").textContent = text;
    $("message-detail").textContent = detail;
    page.dialog.showModal();
  },
  bell() {},
  say(words) {
    // The same words again are spoken again.
    page.announcer.textContent = "";
    setTimeout(() => (page.announcer.textContent = words), 50);
  },
};

// ---- The player's calls.
function call(name, returns, ...args) {
  const types = args.map((a) => (typeof a === "string" ? "string" : "number"));
  const result = page.module.ccall(name, returns, types, args);
  keepState();
  return result;
}

// The player writes its settings and the stories' places as on the desktop; the page copies
// what changed into the browser's storage, and back into the module's file system at the next
// visit, byte for byte (one character a byte), so the player reads them, damaged or not, as it
// reads its files on the desktop. A file the player removed (the place of a story that ended)
// leaves the storage too. A browser that keeps nothing (storage turned off, or full) leaves the
// player as it is on a desktop without a state folder.
const bytesToText = (bytes) => {
  let text = "";
  for (let i = 0; i < bytes.length; i += 8192)
    text += String.fromCharCode(...bytes.subarray(i, i + 8192));
  return text;
};
// Text put there by other hands may hold characters beyond a byte: those are read as UTF-8.
const textToBytes = (text) => (/[^\x00-\xff]/.test(text) ? new TextEncoder().encode(text)
  : Uint8Array.from(text, (c) => c.charCodeAt(0)));

// Each file as last copied either way, so that only what the player changed is written, and
// only a file it removed leaves the storage.
const copied = new Map();

function keepState() {
  if (!page.module) return;
  const FS = page.module.FS;
  try {
    const present = new Set();
    for (const name of FS.readdir(STATE)) {
      const path = `${STATE}/${name}`;
      if (!FS.isFile(FS.stat(path).mode)) continue;
      present.add(path);
      const text = bytesToText(FS.readFile(path));
      if (copied.get(path) === text) continue;
      localStorage.setItem(STORED + path, text);
      copied.set(path, text);
    }
    for (const path of copied.keys()) {
      if (present.has(path)) continue;
      localStorage.removeItem(STORED + path);
      copied.delete(path);
    }
  } catch (error) {
    // Storage full or turned off: the listener is told once, as a desktop's unwritable folder.
    if (!page.storageRefused) {
      page.storageRefused = true;
      page.module.ccall("morvane_places_not_copied", null, ["string"], [
        `the browser's storage refused them (${error?.name || error})`,
      ]);
    }
  }
}

function restoreState() {
  page.module.FS.mkdirTree(STATE);
  try {
    for (let i = 0; i < localStorage.length; ++i) {
      const key = localStorage.key(i);
      const name = key.slice(STORED.length + STATE.length + 1);
      if (!key.startsWith(`${STORED}${STATE}/`) || !name || name.includes("/") || name === "." || name === "..")
        continue;
      const text = localStorage.getItem(key);
      page.module.FS.writeFile(`${STATE}/${name}`, textToBytes(text));
      copied.set(`${STATE}/${name}`, text);
    }
  } catch {}
}

// The key by the player's name for it: "Esc", "Up", "PageDown", "F5", "A", "7", ...; "" for
// a key the player has no name for.
const KEY_NAMES = {
  Escape: "Esc", Enter: "Enter", " ": "Space", ArrowUp: "Up", ArrowDown: "Down",
  ArrowLeft: "Left", ArrowRight: "Right", PageUp: "PageUp", PageDown: "PageDown", Home: "Home",
  End: "End", Pause: "Pause", MediaPlayPause: "MediaPlayPause", MediaPlay: "MediaPlay",
  MediaPause: "MediaPause",
};
function keyName(event) {
  if (KEY_NAMES[event.key]) return KEY_NAMES[event.key];
  if (/^F([1-9]|1[0-2])$/.test(event.key)) return event.key;
  const letterOrDigit = /^(?:Key([A-Z])|Digit([0-9]))$/.exec(event.code);
  return letterOrDigit ? letterOrDigit[1] || letterOrDigit[2] : "";
}
// The character the key types, as a desktop keyboard gives it: Ctrl+Y is "\x19".
function typedBy(event) {
  if (event.key === "Enter") return "\r";
  if (event.key === "Escape") return "\x1b";
  if (event.ctrlKey && /^Key[A-Z]$/.test(event.code))
    return String.fromCharCode(event.code.charCodeAt(3) - 64);
  return [...event.key].length === 1 ? event.key : "";
}
const FOCUS = { storyList: 0, noTyping: 1 };

// Keys that came while the chosen story's sounds were still being decoded, to be pressed in
// order once they are, so that a story never starts without its sounds.
const held = [];

function onKey(event) {
  if (page.dialog.open) return; // the message box has the keys until it is closed
  resumeSound();
  const key = {
    name: keyName(event), ctrl: event.ctrlKey, alt: event.altKey, meta: event.metaKey,
    typed: typedBy(event), listStep: { ArrowDown: 1, ArrowUp: -1 }[event.key] || 0,
    focus: document.activeElement === page.stories ? FOCUS.storyList : FOCUS.noTyping,
  };
  if (held.length || !storyReady(page.chosen)) {
    event.preventDefault();
    held.push(key);
    if (held.length === 1) releaseHeld();
    return;
  }
  if (press(key)) event.preventDefault();
}

async function releaseHeld() {
  while (held.length) {
    await whenStoryReady(page.chosen);
    press(held.shift());
  }
}

// True when the key was handled here: the browser must not act on it.
function press(key) {
  const result = call("morvane_press", "number", key.name, +key.ctrl, +key.alt, +key.meta,
                      key.typed, key.focus);
  if (result & 1) return true;
  // The list moves its own selection; the player hears which story is chosen.
  if (key.listStep && key.focus === FOCUS.storyList) {
    choose(page.chosen + key.listStep, true);
    return true;
  }
  return false;
}

function choose(index, byListener) {
  const options = page.stories.querySelectorAll('[role="option"]');
  if (index < 0 || index >= options.length || index === page.chosen) return;
  options.forEach((option, i) => option.setAttribute("aria-selected", String(i === index)));
  page.stories.setAttribute("aria-activedescendant", options[index].id);
  options[index].scrollIntoView({ block: "nearest" });
  page.chosen = index;
  whenStoryReady(index);
  call("morvane_choose", null, index, +byListener);
}

function showStories() {
  page.stories.replaceChildren();
  page.chosen = -1;
  const count = call("morvane_story_count", "number");
  for (let i = 0; i < count; ++i) {
    const option = document.createElement("li");
    option.id = `story-${i}`;
    option.setAttribute("role", "option");
    option.textContent = call("morvane_story_name", "string", i);
    option.addEventListener("click", () => choose(i, true));
    page.stories.append(option);
  }
  if (count) choose(0, false);
}

// The browser lets a page sound only after the listener's first key or click.
function resumeSound() {
  if (page.context.state === "suspended") page.context.resume();
}

// ---- Loading: files into the module's file system, the sounds decoded.
// The scripts and an empty file for each sound are there before the player scans, so its scan
// finds what the desktop's would. The channels play only decoded sounds: the welcome, the cues
// and the previews are decoded first, then the rest, the chosen story's first.
const sounds = { sources: new Map(), queue: [], running: false, done: new Set(), waiting: [] };
const isScript = (path) => /\.xml$/i.test(path);
const isPreview = (path) => /\/ShortInfo\.mp3$/.test(path);

// Puts a file at `path`: a script whole, a sound as an empty file whose bytes `read` gives later.
async function place(path, read) {
  page.module.FS.mkdirTree(path.slice(0, path.lastIndexOf("/")));
  if (isScript(path)) {
    page.module.FS.writeFile(path, new Uint8Array(await read()));
    return;
  }
  page.module.FS.writeFile(path, new Uint8Array(0));
  sounds.sources.set(path, read);
  sounds.done.delete(path);
  sounds.queue.push(path);
}

async function decode(path) {
  sounds.queue = sounds.queue.filter((p) => p !== path);
  try {
    page.module.sounds.set(path, await page.context.decodeAudioData(await sounds.sources.get(path)()));
  } catch {
    // Left out: the channel that opens it reports it as a file it cannot play.
    page.module.sounds.delete(path);
  }
  sounds.done.add(path);
  sounds.waiting = sounds.waiting.filter(({ paths, resolve }) =>
    paths.every((p) => sounds.done.has(p)) ? (resolve(), false) : true);
}

async function decodeQueued() {
  if (sounds.running) return;
  sounds.running = true;
  while (sounds.queue.length) await decode(sounds.queue[0]);
  sounds.running = false;
}

// The sounds of the story on the list's line `index`: those in its script's folder and below.
function storySounds(index) {
  const script = index < 0 ? "" : call("morvane_story_path", "string", index);
  const folder = script.slice(0, script.lastIndexOf("/") + 1);
  return folder ? [...sounds.sources.keys()].filter((path) => path.startsWith(folder)) : [];
}
const storyReady = (index) => storySounds(index).every((path) => sounds.done.has(path));
function whenStoryReady(index) {
  const paths = storySounds(index);
  if (paths.every((path) => sounds.done.has(path))) return Promise.resolve();
  const first = new Set(paths);
  sounds.queue = [...sounds.queue.filter((p) => first.has(p)), ...sounds.queue.filter((p) => !first.has(p))];
  decodeQueued();
  return new Promise((resolve) => sounds.waiting.push({ paths, resolve }));
}

// A file's address below the page: each part of its path escaped ("#", "?", "%" in a name).
const urlOf = (file) => file.split("/").map(encodeURIComponent).join("/");

async function loadSite(catalogue) {
  const files = [...catalogue.program, ...catalogue.stories.flatMap((story) => story.files)];
  await Promise.all(files.map((file) =>
    place(APP_FOLDER + file, async () => (await fetch(urlOf(file))).arrayBuffer())));
  page.module.FS.mkdirTree(LISTENER_STORIES);
  const first = sounds.queue.filter((path) => isPreview(path) ||
    (path.startsWith(APP_FOLDER) && !path.startsWith(APP_FOLDER + "Stories/") && !path.endsWith("/Help.mp3")));
  await Promise.all(first.map(decode));
}

// A story folder the listener opened from disk: read, never written; listed after the site's.
function openFolder(files) {
  if (!files.length) return Promise.resolve();
  return openStory(files[0].webkitRelativePath.split("/")[0],
    files.map((file) => ({ path: file.webkitRelativePath.split("/").slice(1).join("/"), read: () => file.arrayBuffer() })));
}

// A zipped story folder; one the page refuses is told in the message box.
async function openZip(file) {
  if (!file) return;
  let story;
  try {
    story = await readZip(file);
  } catch (error) {
    if (!(error instanceof ZipRefused)) throw error;
    view.showMessage(`The zipped story "${file.name}" cannot be opened.`, `The page refused it: ${error.message}.`);
    return;
  }
  await openStory(story.name, story.files);
  if (!storyPaths().some((path) => path.startsWith(`${LISTENER_STORIES}${story.name}/`)))
    view.showMessage(`The zipped story "${file.name}" cannot be opened.`, "It holds no story script (*.xml).");
}

const storyPaths = () =>
  Array.from({ length: call("morvane_story_count", "number") }, (_, i) => call("morvane_story_path", "string", i));

// The story folder `name` of the files [{ path inside it, read }]: it replaces what was opened
// under that name before, is listed by the player's scan, and chosen.
async function openStory(name, files) {
  const folder = LISTENER_STORIES + name;
  const FS = page.module.FS;
  const remove = (path) => {
    if (FS.isDir(FS.stat(path).mode)) {
      for (const entry of FS.readdir(path)) if (entry !== "." && entry !== "..") remove(`${path}/${entry}`);
      FS.rmdir(path);
    } else FS.unlink(path);
  };
  if (FS.analyzePath(folder).exists) remove(folder);
  await Promise.all(files.map((file) => place(`${folder}/${file.path}`, file.read)));
  await Promise.all(sounds.queue.filter((path) => path.startsWith(folder) && isPreview(path)).map(decode));
  call("morvane_rescan", null);
  showStories();
  const index = storyPaths().findIndex((path) => path.startsWith(`${folder}/`));
  if (index >= 0) choose(index, true);
  decodeQueued();
}

async function start() {
  page.context = new AudioContext();
  const catalogue = await (await fetch("catalogue.json")).json();
  // What the player writes on its clock's ticks and on a sound's end is kept as after a call.
  page.module = await MorvaneModule({ audioContext: page.context, sounds: new Map(), page: view,
                                      afterRun: () => keepState() });
  await loadSite(catalogue);
  restoreState();
  call("morvane_start", null, APP_FOLDER, LISTENER_STORIES, SETTINGS, STATE);
  showStories();
  decodeQueued();
  page.region.addEventListener("keydown", onKey);
  page.region.addEventListener("pointerdown", resumeSound);
  window.addEventListener("pagehide", () => call("morvane_quit", null));
  page.play.addEventListener("click", () =>
    whenStoryReady(page.chosen).then(() => call("morvane_play", null)));
  page.abort.addEventListener("click", () => call("morvane_abort", null));
  page.open.addEventListener("click", () => page.folder.click());
  page.folder.addEventListener("change", () => {
    openFolder([...page.folder.files]).finally(() => (page.folder.value = ""));
  });
  page.openZip.addEventListener("click", () => page.zip.click());
  page.zip.addEventListener("change", () => {
    openZip(page.zip.files[0]).finally(() => (page.zip.value = ""));
  });
  $("message-close").addEventListener("click", () => page.dialog.close());
  page.dialog.addEventListener("close", () => page.stories.focus());
  page.stories.focus();
  if (page.context.state === "suspended") view.say("Press any key or click to turn the sound on.");
}

start().catch((error) => {
  view.say(`The player could not start: ${error.message}`);
  throw error;
});
