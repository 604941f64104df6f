// The benchmark's tap on the page's mixed output (the AudioWorklet side): passes its input on
// unchanged and posts it to the page in blocks, each with the context frame it began at.
class Tap extends AudioWorkletProcessor {
  constructor() {
    super();
    this.block = null;
  }

  process(inputs, outputs) {
    const input = inputs[0];
    const frames = input.length ? input[0].length : 128;
    if (!this.block) this.block = { frame: currentFrame, channels: [[], []] };
    for (let c = 0; c < 2; ++c) {
      const data = input[Math.min(c, input.length - 1)];
      this.block.channels[c].push(data ? data.slice() : new Float32Array(frames));
      if (data && outputs[0][c]) outputs[0][c].set(data);
    }
    if (this.block.channels[0].length >= 32) {
      this.port.postMessage(this.block);
      this.block = null;
    }
    return true;
  }
}
registerProcessor("morvane-tap", Tap);
