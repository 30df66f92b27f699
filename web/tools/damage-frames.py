#!/usr/bin/python3
"""Counts the frames drawn on the X display inside a rectangle over some seconds, from the X
server's damage reports: the drawing of one frame reaches the server as a burst of rectangles, and
bursts are told apart by a quiet gap between them. Rectangles of a pointer's size and smaller
are left out (the virtual display draws its pointer into the screen).

    damage-frames.py SECONDS X Y WIDTH HEIGHT

Prints "FRAMES SECONDS" once the time is up; starts counting at once.
"""
import sys
import time

from Xlib import display
from Xlib.ext import damage

GAP_S = 0.008  # rectangles closer together than this belong to one frame
POINTER = 32  # a rectangle this size or smaller in both directions is the pointer's

seconds = float(sys.argv[1])
x0, y0, w, h = (int(v) for v in sys.argv[2:6])
d = display.Display()
root = d.screen().root
d.damage_query_version()
root.damage_create(damage.DamageReportRawRectangles)
d.flush()

frames = 0
last = -1.0
end = time.monotonic() + seconds
while time.monotonic() < end:
    if d.pending_events() == 0:
        time.sleep(0.001)
        continue
    event = d.next_event()
    if event.type != d.extension_event.DamageNotify:
        continue
    a = event.area
    if a.width <= POINTER and a.height <= POINTER:
        continue
    if a.x + a.width <= x0 or a.x >= x0 + w or a.y + a.height <= y0 or a.y >= y0 + h:
        continue
    now = time.monotonic()
    if now - last > GAP_S:
        frames += 1
    last = now
print(frames, seconds)
