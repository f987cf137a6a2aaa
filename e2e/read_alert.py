"""Reads the alert a process shows, through the accessibility bus, and closes it.

Usage: read_alert.py PID SECONDS

Waits up to SECONDS for a dialog or alert of the process PID, prints its
labels' texts and its buttons' names as one JSON object on standard output,
then presses its first button. Exits with status 1, printing
{"error": ...}, when the process ends first or no such window appears in
time.
"""

import json
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

POLL_SECONDS = 0.1
WINDOW_ROLES = (Atspi.Role.ALERT, Atspi.Role.DIALOG)


def descendants(node):
    yield node
    for index in range(node.get_child_count()):
        child = node.get_child_at_index(index)
        if child is not None:
            yield from descendants(child)


def alert_of(pid):
    desktop = Atspi.get_desktop(0)
    for index in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(index)
        if app is None or app.get_process_id() != pid:
            continue
        for node in descendants(app):
            if node.get_role() in WINDOW_ROLES:
                return node
    return None


def has_ended(pid):
    try:
        with open(f"/proc/{pid}/stat") as stat:
            state = stat.read().rsplit(")", 1)[1].split()[0]
    except FileNotFoundError:
        return True
    return state in ("Z", "X")


def main():
    pid, seconds = int(sys.argv[1]), float(sys.argv[2])
    deadline = time.monotonic() + seconds
    alert = alert_of(pid)
    while alert is None:
        if has_ended(pid):
            print(json.dumps({"error": f"process {pid} ended without a dialog"}))
            return 1
        if time.monotonic() > deadline:
            print(json.dumps({"error": f"no dialog of process {pid} within {seconds} s"}))
            return 1
        time.sleep(POLL_SECONDS)
        alert = alert_of(pid)
    nodes = list(descendants(alert))
    buttons = [node for node in nodes if node.get_role() == Atspi.Role.PUSH_BUTTON]
    print(json.dumps({
        "texts": [node.get_name() for node in nodes if node.get_role() == Atspi.Role.LABEL],
        "buttons": [button.get_name() for button in buttons],
    }), flush=True)
    if buttons:
        buttons[0].do_action(0)
    return 0


if __name__ == "__main__":
    sys.exit(main())
