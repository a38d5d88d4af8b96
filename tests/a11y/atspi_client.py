#!/usr/bin/python3
"""A screen reader's view of one running application, through AT-SPI.

    atspi_client.py tree PID [WINDOW]   the application's tree as JSON (only the windows
                                        of that caption when one is given)
    atspi_client.py do PID PATH ACTION  runs the named action of the node at PATH
                                        (child indexes from the application, "0.3.1")
    atspi_client.py listen PID EVENT... writes "ready", then one JSON line for each of
                                        the application's events of those types
                                        ("object:state-changed:focused", ...), until
                                        its input closes
    atspi_client.py keys SECONDS        a screen reader's keyboard listener that takes
                                        SECONDS over each key press, as a reader that
                                        speaks it does; writes "ready", then runs until
                                        its input closes
    atspi_client.py text PID PATH       the Text interface of the node at PATH: its
                                        whole text, caret offset and character count,
                                        the line and attribute run at the caret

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


def event_entry(event):
    entry = {"type": str(event.type), "detail1": event.detail1, "detail2": event.detail2}
    source = event.source
    try:
        entry["role"] = source.getRoleName()
        entry["name"] = source.name or ""
        entry["description"] = source.description or ""
        entry["states"] = sorted(pyatspi.stateToString(s) for s in source.getState().getStates())
        entry["index"] = source.getIndexInParent()
        parent = source.parent
        entry["parent_role"] = parent.getRoleName() if parent is not None else ""
        entry["parent_name"] = (parent.name or "") if parent is not None else ""
        entry["parent_children"] = parent.childCount if parent is not None else -1
        try:
            table = parent.queryTable()
            entry["parent_rows"] = table.nRows
            entry["parent_columns"] = table.nColumns
        except (NotImplementedError, AttributeError):
            pass
    except Exception as error:  # the source went before it was asked
        entry["error"] = str(error)
    try:
        data = event.any_data
        if isinstance(data, (str, int, float)):
            entry["data"] = data
        elif data is not None and hasattr(data, "name"):
            entry["data"] = data.name or ""
    except Exception:
        pass
    return entry


def run_until_input_closes():
    """Writes "ready" once the registry knows the listeners, then dispatches events (through
    the registry's own loop, which a plain GLib loop does not replace) until stdin closes."""
    from gi.repository import GLib

    def stop(*args):
        pyatspi.Registry.stop()
        return False

    GLib.io_add_watch(sys.stdin.fileno(), GLib.IO_IN | GLib.IO_HUP | GLib.IO_ERR, stop)
    GLib.idle_add(lambda: (sys.stdout.write("ready\n"), sys.stdout.flush(), False)[2])
    pyatspi.Registry.start()


def listen(pid, types):
    find_application(pid)

    def on_event(event):
        try:
            if event.host_application is None or event.host_application.get_process_id() != pid:
                return
        except Exception:
            return
        sys.stdout.write(json.dumps(event_entry(event), ensure_ascii=False) + "\n")
        sys.stdout.flush()

    for event_type in types:
        pyatspi.Registry.registerEventListener(on_event, event_type)
    run_until_input_closes()
    return 0


def slow_keys(seconds):
    def on_key(event):
        if event.type == pyatspi.KEY_PRESSED_EVENT:
            time.sleep(seconds)
        return False

    # Applications send their keys to readers only while some reader listens to their events.
    pyatspi.Registry.registerEventListener(lambda event: None, "object:state-changed:focused")
    pyatspi.Registry.registerKeystrokeListener(
        on_key, mask=list(range(256)), kind=(pyatspi.KEY_PRESSED_EVENT, pyatspi.KEY_RELEASED_EVENT),
        synchronous=True, preemptive=True)
    run_until_input_closes()
    return 0


def text_of(node):
    text = node.queryText()
    caret = text.caretOffset
    # The run of characters around the caret that share its attributes, as readers build lines from.
    _, run_start, run_end = text.getAttributeRun(caret, False)
    line, line_start, line_end = text.getTextAtOffset(caret, pyatspi.TEXT_BOUNDARY_LINE_START)
    count = text.characterCount
    # What Ctrl+arrows at the start and the end of the text ask.
    word_first = text.getTextAtOffset(0, pyatspi.TEXT_BOUNDARY_WORD_START)[0]
    word_last = text.getTextAtOffset(count, pyatspi.TEXT_BOUNDARY_WORD_START)[0]
    sentence_last = text.getTextAtOffset(count, pyatspi.TEXT_BOUNDARY_SENTENCE_START)[0]
    return {"text": text.getText(0, -1), "caret": caret, "count": count, "run_start": run_start,
            "run_end": run_end, "line": line, "line_start": line_start, "line_end": line_end,
            "word_first": word_first, "word_last": word_last, "sentence_last": sentence_last}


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
    if len(argv) >= 4 and argv[1] == "listen":
        return listen(int(argv[2]), argv[3:])
    if len(argv) >= 3 and argv[1] == "keys":
        return slow_keys(float(argv[2]))
    if len(argv) >= 4 and argv[1] == "text":
        node = node_at(find_application(int(argv[2])), argv[3])
        sys.stdout.write(json.dumps(text_of(node), ensure_ascii=False))
        return 0
    sys.stderr.write(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
