// The page as a screen reader reads it: Chromium's accessibility tree (getFullAXTree), polled.
const TIMEOUT_MS = 10000;

// Every node of the tree with its role and name, and its properties by name.
export async function accessibleNodes(page) {
  const client = await page.createCDPSession();
  try {
    const { nodes } = await client.send("Accessibility.getFullAXTree");
    return nodes
      .filter((node) => !node.ignored)
      .map((node) => ({
        id: node.nodeId,
        childIds: node.childIds || [],
        role: node.role?.value,
        name: node.name?.value ?? "",
        properties: Object.fromEntries((node.properties || []).map((p) => [p.name, p.value?.value])),
      }));
  } finally {
    await client.detach();
  }
}

// Polls the tree until `read(nodes)` gives something other than undefined; throws, with what the
// tree held, when the time is up.
export async function waitForTree(page, what, read, timeoutMs = TIMEOUT_MS) {
  const until = Date.now() + timeoutMs;
  let last;
  for (;;) {
    const nodes = await accessibleNodes(page);
    last = read(nodes);
    if (last !== undefined) return last;
    if (Date.now() > until) {
      const seen = nodes.filter((n) => n.name).map((n) => `${n.role} "${n.name}"`).join(", ");
      throw new Error(`waited ${timeoutMs} ms for ${what}; the tree held: ${seen}`);
    }
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

// The text a node holds: its static texts, in order.
export function textOf(nodes, node) {
  const byId = new Map(nodes.map((n) => [n.id, n]));
  const texts = [];
  const walk = (n) => {
    if (n.role === "StaticText") texts.push(n.name);
    else n.childIds.forEach((id) => byId.has(id) && walk(byId.get(id)));
  };
  walk(node);
  return texts.join("");
}

// What the live region says now.
export function spoken(nodes) {
  const region = nodes.find((n) => n.properties.live === "polite" || n.properties.live === "assertive");
  return region ? textOf(nodes, region) : "";
}
