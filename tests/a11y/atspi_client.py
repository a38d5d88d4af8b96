#!/usr/bin/python3
"""A screen reader's view of one running application, through AT-SPI.

    atspi_client.py tree PID [WINDOW]   the application's tree as JSON (only the windows
                                        of that caption when one is given)
    atspi_client.py do PID PATH ACTION  runs the named action of the node at PATH
                                        (child indexes from the application, "0.3.1")

The application is found by its process id. Every node of the tree lists its
role, name, description, states, action names, text (for text nodes) and children.
"""
import json
import sys
import time

import pyatspi


def find_application(pid, timeout=20.0):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        desktop = pyatspi.Registry.getDesktop(0)
        for app in desktop:
            try:
                if app is not None and app.get_process_id() == pid:
                    return app
            except Exception:
                pass
        time.sleep(0.1)
    raise SystemExit("no application with process id %d on the accessibility bus" % pid)


def describe(node, depth=0, window=None):
    entry = {
        "role": node.getRoleName(),
        "name": node.name or "",
        "description": node.description or "",
        "states": sorted(pyatspi.stateToString(s) for s in node.getState().getStates()),
    }
    try:
        action = node.queryAction()
        entry["actions"] = [action.getName(i) for i in range(action.nActions)]
    except NotImplementedError:
        entry["actions"] = []
    try:
        text = node.queryText()
        entry["text"] = text.getText(0, -1)
    except NotImplementedError:
        pass
    children = []
    if depth < 40:
        for i in range(node.childCount):
            child = node.getChildAtIndex(i)
            if child is None:
                continue
            if window is not None and depth == 0 and (child.name or "") != window:
                # Left out, but kept in its place so that paths stay the same.
                children.append({"role": child.getRoleName(), "name": child.name or "", "description": "",
                                 "states": [], "actions": [], "children": []})
                continue
            children.append(describe(child, depth + 1))
    entry["children"] = children
    return entry


def node_at(app, path):
    node = app
    for part in [p for p in path.split(".") if p != ""]:
        node = node.getChildAtIndex(int(part))
        if node is None:
            raise SystemExit("no node at " + path)
    return node


def main(argv):
    if len(argv) >= 3 and argv[1] == "tree":
        app = find_application(int(argv[2]))
        window = argv[3] if len(argv) >= 4 else None
        sys.stdout.write(json.dumps(describe(app, window=window), ensure_ascii=False))
        return 0
    if len(argv) >= 5 and argv[1] == "do":
        node = node_at(find_application(int(argv[2])), argv[3])
        action = node.queryAction()
        for i in range(action.nActions):
            if action.getName(i) == argv[4]:
                return 0 if action.doAction(i) else 1
        raise SystemExit("the node has no action " + argv[4])
    sys.stderr.write(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
