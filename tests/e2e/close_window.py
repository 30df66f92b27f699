#!/usr/bin/python3
"""Closes a top-level window the way a window manager does: a WM_DELETE_WINDOW message.

usage: close_window.py TITLE
"""
import sys
import time

from Xlib import X, display, protocol


def find(window, title, wm_name_atom):
    try:
        name = window.get_full_property(wm_name_atom, 0)
        if name is not None and name.value.decode(errors="replace") == title:
            return window
        for child in window.query_tree().children:
            found = find(child, title, wm_name_atom)
            if found is not None:
                return found
    except Exception:
        pass
    return None


def main():
    title = sys.argv[1]
    d = display.Display()
    net_wm_name = d.intern_atom("_NET_WM_NAME")
    for _ in range(100):
        window = find(d.screen().root, title, net_wm_name) or find(d.screen().root, title, d.intern_atom("WM_NAME"))
        if window is not None:
            break
        time.sleep(0.1)
    else:
        sys.exit(f"no window titled {title!r}")
    message = protocol.event.ClientMessage(
        window=window,
        client_type=d.intern_atom("WM_PROTOCOLS"),
        data=(32, [d.intern_atom("WM_DELETE_WINDOW"), X.CurrentTime, 0, 0, 0]),
    )
    window.send_event(message, event_mask=X.NoEventMask)
    d.flush()


if __name__ == "__main__":
    main()
