// Pointer interaction: knob drags and wheel steps, switch presses, typed values and MIDI learn.
// Not wired up yet: the panel is operated through presets and the processor only.

export function installPointer() {}
