// The page's adapter: it loads the module and the site's catalogue, turns the browser's events
// into the module's calls, and shows and speaks what the module reports. It decides nothing.
"use strict";

const page = {
  stories: document.getElementById("stories"),
  announcer: document.getElementById("announcer"),
  chosen: -1,
};

// Says a text through the live region; the same text again is spoken again.
function announce(text) {
  page.announcer.textContent = "";
  setTimeout(() => (page.announcer.textContent = text), 50);
}

function choose(index) {
  const options = page.stories.querySelectorAll('[role="option"]');
  if (index < 0 || index >= options.length) return;
  options.forEach((option, i) => option.setAttribute("aria-selected", String(i === index)));
  page.stories.setAttribute("aria-activedescendant", options[index].id);
  options[index].scrollIntoView({ block: "nearest" });
  page.chosen = index;
}

function showStories(module) {
  page.stories.replaceChildren();
  const count = module.ccall("morvane_story_count", "number", [], []);
  for (let i = 0; i < count; ++i) {
    const option = document.createElement("li");
    option.id = `story-${i}`;
    option.setAttribute("role", "option");
    option.textContent = module.ccall("morvane_story_name", "string", ["number"], [i]);
    option.addEventListener("click", () => choose(i));
    page.stories.append(option);
  }
  choose(0);
}

async function start() {
  const catalogue = await (await fetch("catalogue.json")).json();
  const module = await MorvaneModule({ sounds: new Map() });
  for (const story of catalogue.stories)
    module.ccall("morvane_add_story", null, ["string"], [story.script]);
  showStories(module);
  page.stories.addEventListener("keydown", (event) => {
    const step = { ArrowDown: 1, ArrowUp: -1 }[event.key];
    if (!step) return;
    event.preventDefault();
    choose(page.chosen + step);
  });
  page.stories.focus();
  announce("Press any key or click to turn the sound on.");
}

start().catch((error) => {
  announce(`The player could not start: ${error.message}`);
  throw error;
});
