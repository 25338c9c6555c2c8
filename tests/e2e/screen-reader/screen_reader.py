#!/usr/bin/python3
"""A screen reader for the desktop tests: acts on one application's elements over AT-SPI.

Usage: screen_reader.py <process id>

Reads one request a line from stdin, fields separated by tabs, and answers one line on stdout:
  act <name> [<action name>]  performs the element's first action (or the named one); "ok <role> <action>"
  state <name>                "ok <role> <checked 0|1> <selected 0|1>"
The element is the first showing one with an action, in tree order, whose name or description is <name>. Other answers:
"missing", "no-action", "failed".
"""
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402


def application(pid):
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        try:
            if app is not None and app.get_process_id() == pid:
                return app
        except Exception:  # an application that left the bus meanwhile
            continue
    return None


def find(node, name, depth=0):
    """The first showing element with this name or description that has an action (a label that reads the
    same as the control it names has none)."""
    if node is None or depth > 40:
        return None
    try:
        states = node.get_state_set()
        if depth > 0 and not states.contains(Atspi.StateType.SHOWING):
            return None
        if depth > 0 and name in (node.get_name(), node.get_description()) and node.get_n_actions() > 0:
            return node
        for i in range(node.get_child_count()):
            found = find(node.get_child_at_index(i), name, depth + 1)
            if found is not None:
                return found
    except Exception:
        return None
    return None


def answer(pid, fields):
    app = application(pid)
    if app is None:
        return "missing"
    app.clear_cache()
    element = find(app, fields[1])
    if element is None:
        return "missing"
    role = element.get_role_name().replace(" ", "-")
    if fields[0] == "state":
        states = element.get_state_set()
        return "ok %s %d %d" % (role, states.contains(Atspi.StateType.CHECKED),
                                states.contains(Atspi.StateType.SELECTED))
    count = element.get_n_actions()
    names = [element.get_action_name(i) for i in range(count)]
    if not names:
        return "no-action"
    index = names.index(fields[2]) if len(fields) > 2 and fields[2] in names else 0
    if len(fields) > 2 and fields[2] not in names:
        return "no-action"
    return ("ok %s %s" % (role, names[index].replace(" ", "-"))) if element.do_action(index) else "failed"


def main():
    pid = int(sys.argv[1])
    print("ready", flush=True)
    for line in sys.stdin:
        fields = line.rstrip("\n").split("\t")
        try:
            reply = answer(pid, fields)
        except Exception as error:  # report, keep serving
            reply = "failed " + str(error).replace("\n", " ")
        print(reply, flush=True)


if __name__ == "__main__":
    main()
