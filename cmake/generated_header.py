"""Shared by the header generators: a header is rewritten only when its text changes, so that
configuring again does not rebuild everything that includes it."""


def write_if_changed(path, text):
    try:
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return
    except FileNotFoundError:
        pass
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)
