#!/usr/bin/python3
"""Plays a quiet tone into a JACK client, listens to its output and sends it MIDI controller
messages; prints the output level (RMS, dBFS) before and after each message.

usage: jack_midi_probe.py CLIENT CC:VALUE:CHANNEL ...
"""
import array
import math
import os
import sys
import threading
import time

import jack

target = sys.argv[1]
messages = [tuple(int(x) for x in m.split(":")) for m in sys.argv[2:]]

client = jack.Client("brv720-probe", no_start_server=True)
tone = client.outports.register("tone")
listen = client.inports.register("listen")
midi = client.midi_outports.register("midi")
state = {"sum": 0.0, "count": 0, "pending": []}
lock = threading.Lock()
# Two whole cycles in every period, so one precomputed period serves throughout.
period = client.blocksize
cycle = array.array("f", (0.01 * math.sin(4 * math.pi * i / period) for i in range(period))).tobytes()


@client.set_process_callback
def process(frames):
    tone.get_buffer()[:] = cycle
    midi.clear_buffer()
    heard = memoryview(listen.get_buffer()).cast("f")
    energy = sum(x * x for x in heard)
    with lock:
        for cc, value, channel in state["pending"]:
            midi.write_midi_event(0, bytes([0xB0 | (channel - 1), cc, value]))
        state["pending"] = []
        state["sum"] += energy
        state["count"] += frames


def level(seconds=1.0):
    with lock:
        state["sum"], state["count"] = 0.0, 0
    time.sleep(seconds)
    with lock:
        rms = math.sqrt(state["sum"] / max(state["count"], 1))
    return 20 * math.log10(max(rms, 1e-12))


client.activate()
for port in client.get_ports(target + ":audio_in"):
    client.connect(tone, port)
client.connect(client.get_ports(target + ":audio_out_1")[0], listen)
client.connect(midi, client.get_ports(target + ":", is_midi=True, is_input=True)[0])
time.sleep(1.5)  # the fade-in after activation
print(f"start {level():.1f}", flush=True)
for cc, value, channel in messages:
    with lock:
        state["pending"].append((cc, value, channel))
    # The plug-in applies controllers on a 33 ms timer, on a message thread that a loaded
    # machine can hold up for a while.
    time.sleep(2.0)
    print(f"cc{cc}={value} {level():.1f}", flush=True)
# No deactivation: now and then libjack's deactivate never returns, and the server drops a client
# whose process has ended all the same.
os._exit(0)
