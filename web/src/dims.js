// Real-size dimensions of the unit, in millimetres. The world origin is the centre of the front
// panel's outline; x points right, y up and z out of the panel toward the viewer.
import { Vector3 } from 'three';

export const PW = 76.2; // two 38.1 mm module slots
export const PH = 133.35;
export const PD = 149.86;
export const FACE_Z = PD / 2 + 1.6; // outer surface of the faceplate
export const CHASSIS_W = PW + 3;
export const CHASSIS_H = PH + 3;
export const FEET_H = 2.4;

// Panel coordinates (x from the left edge, y up from the bottom edge, h above the faceplate's
// outer surface) to a world point. Heights are measured from the surface so nothing sinks into it.
export function P(x, y, h) {
  return new Vector3(x - PW / 2, y - PH / 2, FACE_Z + h);
}
