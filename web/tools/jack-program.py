#!/usr/bin/python3
"""Plays programme-like material into a JACK client's audio inputs until stopped: low-passed noise
whose level jumps every quarter of a second to one of sixteen steps from -30 to -6 dB, so that a
VU meter fed by it never comes to rest.

usage: jack-program.py CLIENT
"""
import array
import random
import signal
import sys
import threading

import jack

target = sys.argv[1]
client = jack.Client("brv720-program", no_start_server=True)
outs = [client.outports.register(f"out_{i + 1}") for i in range(2)]
rng = random.Random(720)
# About a second of noise, low-passed once so that it is not all hiss, a whole number of periods
# long, stored at each of sixteen levels: a period only copies a slice of one of them.
period = client.blocksize
length = period * max(1, client.samplerate // period)
noise = []
y = 0.0
for _ in range(length):
    y = 0.7 * y + 0.3 * rng.uniform(-1.0, 1.0)
    noise.append(2.5 * y)
levels = [array.array("f", (10 ** (db / 20) * x for x in noise)).tobytes()
          for db in (-30.0 + 24.0 * k / 15 for k in range(16))]
periods_per_step = max(1, client.samplerate // 4 // period)
state = {"pos": 0, "level": 0, "count": 0}


@client.set_process_callback
def process(frames):
    if state["count"] == 0:
        state["level"] = rng.randrange(len(levels))
        state["count"] = periods_per_step
    state["count"] -= 1
    start = 4 * state["pos"]
    data = levels[state["level"]][start:start + 4 * frames]
    state["pos"] = (state["pos"] + frames) % length
    for port in outs:
        port.get_buffer()[:] = data


stop = threading.Event()
signal.signal(signal.SIGTERM, lambda *_: stop.set())
signal.signal(signal.SIGINT, lambda *_: stop.set())
with client:
    inputs = client.get_ports(target + ":", is_audio=True, is_input=True)
    if not inputs:
        sys.exit(f"no audio inputs of {target}")
    for i, port in enumerate(inputs):
        client.connect(outs[i % len(outs)], port)
    print(f"playing into {', '.join(p.name for p in inputs)}", flush=True)
    stop.wait()
