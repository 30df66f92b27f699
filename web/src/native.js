// Applying the processor's values to the control table: the boot object and every "params"
// event go through the same rule, with the echo back to the processor suppressed.
import { controlById, pFromValue } from './controls.js';
import { whileApplyingFromNative } from './bridge.js';
import { setLit, setPosition } from './change.js';
import { markFace } from './faceplate.js';
import { QUALITY_ID, applyQuality } from './quality.js';

export function applyNativeParams(items) {
  if (!Array.isArray(items)) return;
  whileApplyingFromNative(() => {
    for (const item of items) {
      if (item && item.id === QUALITY_ID) {
        applyQuality(item.value);
        continue;
      }
      const c = item && controlById(item.id);
      if (!c) continue;
      if (c.type === 'knob') {
        setPosition(c, pFromValue(c, item.value));
      } else {
        setLit(c, item.value >= 0.5);
      }
    }
  });
  markFace();
}
