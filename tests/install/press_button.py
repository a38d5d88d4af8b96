#!/usr/bin/env python3
"""Presses a button of a running program through its accessibility tree (AT-SPI), as a
screen reader's user would: the first push button of the application whose name, or whose
description (a tool button's tool tip), is the text given.

Usage: press_button.py APPLICATION TEXT [TIMEOUT_SECONDS]"""
import sys
import time

import pyatspi


def find(node, text, depth=0):
    if node is None or depth > 40:
        return None
    try:
        role = node.getRole()
        if role in (pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_TOGGLE_BUTTON, pyatspi.ROLE_CHECK_BOX) and (
                node.name == text or node.description == text):
            return node
        for i in range(node.childCount):
            found = find(node.getChildAtIndex(i), text, depth + 1)
            if found is not None:
                return found
    except Exception:
        return None
    return None


def main():
    application, text = sys.argv[1], sys.argv[2]
    deadline = time.time() + (float(sys.argv[3]) if len(sys.argv) > 3 else 60)
    while time.time() < deadline:
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            if app is not None and app.name.lower() == application.lower():
                button = find(app, text)
                if button is not None:
                    button.queryAction().doAction(0)
                    print("pressed")
                    return 0
        time.sleep(0.5)
    print("no button %r in %r" % (text, application), file=sys.stderr)
    return 1


if __name__ == "__main__":
    sys.exit(main())
