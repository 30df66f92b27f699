// VU meter: the gauge, its needle ballistics, the LCD readout and the level-driven lighting.
// Not built yet: the frame loop already calls the per-frame steps in their place.

// Takes the scene and the lights and renderer whose brightness follows the level.
export function buildVuMeter() {}

export function startVuNeedle() {}

// Frame steps 2 and 3: the level to show and the needle. Returns the level that drives the lights.
export function stepVu() {
  return 0;
}

// Frame step 5: light intensities and exposure from the level.
export function applyLevelLights() {}
