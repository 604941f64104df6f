// The Web Audio channel, rendered offline: places, pause and resume, seek, volume, end reports.
import assert from "node:assert/strict";

export default [
  {
    name: "the channel contract on an OfflineAudioContext",
    async run({ page, pages }) {
      await page.goto(`${pages}channel.html`);
      const { checks } = await page.evaluate(() => window.runChannelTest());
      const wrong = checks.filter((c) => JSON.stringify(c.got) !== JSON.stringify(c.want));
      assert.deepEqual(wrong, [], "checks that did not hold");
      assert.ok(checks.some((c) => c.what === "no device after a failed open"), "the steps ran");
    },
  },
  {
    name: "speed with the pitch kept on an OfflineAudioContext",
    async run({ page, pages }) {
      await page.goto(`${pages}channel.html`);
      const { checks } = await page.evaluate(() => window.runSpeedTest());
      const wrong = checks.filter((c) => JSON.stringify(c.got) !== JSON.stringify(c.want));
      assert.deepEqual(wrong, [], "checks that did not hold");
      assert.ok(checks.some((c) => c.what === "resumed at 3x"), "the steps ran");
    },
  },
];
