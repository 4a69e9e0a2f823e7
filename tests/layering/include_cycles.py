#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later

"""Include cycles between the units of one source folder.

A unit is a header and its source file taken together (Form.h + Form.cpp): Form.cpp including
Menu.h while Menu.cpp includes Form.h ties the two units into one knot as surely as two headers
including each other, although the compiler never sees a loop.

    include_cycles.py ROOT FOLDER          lists every cycle; exit status 1 when there is one
    include_cycles.py ROOT FOLDER --edges  also prints every edge, one "unit -> unit" a line
"""

import argparse
import pathlib
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)
SOURCES = {".h", ".hpp", ".cpp", ".cc"}


def unit_of(path: str) -> str:
    return str(pathlib.PurePosixPath(path).with_suffix(""))


def include_graph(root: pathlib.Path, folder: str) -> dict[str, set[str]]:
    """Unit -> the units of the same folder it includes (paths as the includes spell them)."""
    graph: dict[str, set[str]] = {}
    for file in sorted((root / folder).rglob("*")):
        if file.suffix not in SOURCES or not file.is_file():
            continue
        unit = unit_of(file.relative_to(root).as_posix())
        edges = graph.setdefault(unit, set())
        for included in INCLUDE.findall(file.read_text(encoding="utf-8")):
            # A quoted include is looked for beside the including file first, so "Memo.h" in a
            # platform file is platform/Memo.h as much as "platform/Memo.h" is.
            beside = file.parent / included
            if beside.is_file():
                included = beside.resolve().relative_to(root.resolve()).as_posix()
            if not included.startswith(folder + "/"):
                continue
            target = unit_of(included)
            if target != unit:
                edges.add(target)
                graph.setdefault(target, set())
    return graph


def strongly_connected(graph: dict[str, set[str]]) -> list[list[str]]:
    """Tarjan's algorithm, iterative; only the components of more than one unit."""
    index: dict[str, int] = {}
    low: dict[str, int] = {}
    stack: list[str] = []
    on_stack: set[str] = set()
    found: list[list[str]] = []
    counter = 0
    for start in sorted(graph):
        if start in index:
            continue
        work = [(start, iter(sorted(graph[start])))]
        index[start] = low[start] = counter
        counter += 1
        stack.append(start)
        on_stack.add(start)
        while work:
            node, children = work[-1]
            child = next(children, None)
            if child is not None:
                if child not in index:
                    index[child] = low[child] = counter
                    counter += 1
                    stack.append(child)
                    on_stack.add(child)
                    work.append((child, iter(sorted(graph[child]))))
                elif child in on_stack:
                    low[node] = min(low[node], index[child])
                continue
            work.pop()
            if work:
                parent = work[-1][0]
                low[parent] = min(low[parent], low[node])
            if low[node] == index[node]:
                component = []
                while True:
                    member = stack.pop()
                    on_stack.discard(member)
                    component.append(member)
                    if member == node:
                        break
                if len(component) > 1:
                    found.append(sorted(component))
    return sorted(found)


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("root", type=pathlib.Path, help="the source tree")
    parser.add_argument("folder", help="the folder to check, as the includes spell it")
    parser.add_argument("--edges", action="store_true", help="print every edge too")
    args = parser.parse_args()

    graph = include_graph(args.root, args.folder)
    if not graph:
        print(f"no sources under {args.root / args.folder}", file=sys.stderr)
        return 2
    if args.edges:
        for unit in sorted(graph):
            for target in sorted(graph[unit]):
                print(f"{unit} -> {target}")
    cycles = strongly_connected(graph)
    pairs = sorted((a, b) for a in graph for b in graph[a] if a < b and a in graph[b])
    for a, b in pairs:
        print(f"include each other: {a} <-> {b}")
    for component in cycles:
        print(f"cycle of {len(component)} units: {', '.join(component)}")
    print(f"{len(graph)} units, {sum(map(len, graph.values()))} edges, {len(cycles)} cycles")
    return 1 if cycles else 0


if __name__ == "__main__":
    sys.exit(main())
