#!/usr/bin/python3
"""A screen reader's side of the accessibility test (AccessibilityTest.cpp): reads what the
AT-SPI registry tells about one application.

  atspi-client.py dump APP     prints the application's tree as JSON: one object per node with
                               role, name, description, rows (tables only) and children
  atspi-client.py press APP NAME
                               runs the first action of the push button called NAME, as a screen
                               reader user does
Exit 0 on success; 1 with a reason on standard error when the application or button is missing.
"""
import json
import sys

import pyatspi


def find_application(name):
    desktop = pyatspi.Registry.getDesktop(0)
    for app in desktop:
        if app is not None and app.name == name:
            return app
    return None


def node_json(node, depth=0):
    entry = {"role": node.getRoleName(), "name": node.name, "description": node.description}
    try:
        entry["rows"] = node.queryTable().nRows
    except NotImplementedError:
        pass
    if depth < 20:
        entry["children"] = [node_json(node.getChildAtIndex(i), depth + 1) for i in range(node.childCount)]
    return entry


def find(node, predicate):
    if predicate(node):
        return node
    for i in range(node.childCount):
        found = find(node.getChildAtIndex(i), predicate)
        if found is not None:
            return found
    return None


def main(argv):
    if len(argv) < 3 or argv[1] not in ("dump", "press"):
        print(__doc__, file=sys.stderr)
        return 2
    app = find_application(argv[2])
    if app is None:
        print(f"no application {argv[2]!r} on the accessibility bus", file=sys.stderr)
        return 1
    if argv[1] == "dump":
        print(json.dumps(node_json(app)))
        return 0
    button = find(app, lambda n: n.getRoleName() == "push button" and n.name == argv[3])
    if button is None:
        print(f"no push button {argv[3]!r}", file=sys.stderr)
        return 1
    button.queryAction().doAction(0)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
