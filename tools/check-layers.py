#!/usr/bin/env python3
"""Checks that the folders of src/ stay layers.

Every folder of src/ is a layer, and a layer includes only itself and the
layers below it. The include root is src/: an include of the program's own
code names its path from there ("platform/screen/vram.h"). The batch tools
(tools/kudel-convert, tools/kudel-dict) use only text, platform base and dos,
and convert. The CMake libraries of the layers link only the layers below
them, and the tools' libraries only what the tools may use.

Prints one line per fault and exits with 1 when there is any; 0 and a
summary line otherwise.

  tools/check-layers.py [--root DIR]   (DIR: the tree holding src/, default
                                        the repository of this script)
"""
import argparse
import os
import re
import sys

# From the bottom up. "platform" is the files directly in src/platform/
# (start and stop, the delay), on top of its four parts.
LAYERS = [
    "text",
    "platform/base",
    "platform/screen",
    "platform/keys",
    "platform/dos",
    "platform",
    "convert",
    "ui",
    "documents",
    "game",
    "app",
]
RANK = {layer: i for i, layer in enumerate(LAYERS)}

# Layers that use less than everything below them. The DOS files and the
# engine draw nothing and read no key: only the screen's own present decides
# when to draw, and whoever runs a long piece of work (the conversion inside
# the program, the document load) gives it the chance; the engine reads the
# keyboard through the hooks its caller gives. So the batch tools link only
# text, base, dos and convert.
USES = {
    "platform/dos": {"text", "platform/base"},
    "convert": {"text", "platform/base", "platform/dos"},
}

# The libraries of the layers (src/*/CMakeLists.txt).
LIBRARIES = {
    "kudel_text": "text",
    "kudel_platform_base": "platform/base",
    "kudel_platform_screen": "platform/screen",
    "kudel_platform_keys": "platform/keys",
    "kudel_platform_dos": "platform/dos",
    "kudel_platform": "platform",
    "kudel_convert": "convert",
    "kudel_ui": "ui",
    "kudel_documents": "documents",
    "kudel_game": "game",
    "kudel_app": "app",
}

# What the batch tools may include and link of src/.
TOOL_DIRS = ["tools/kudel-convert", "tools/kudel-dict"]
TOOL_LAYERS = {"text", "platform/base", "platform/dos", "convert"}
TOOL_LIBRARIES = {"kudel_convert_tool", "kudel_dict_tool"}

# Files that the build generates into its own include directory.
GENERATED = {"cp932_table.inc", "utf8_tables.inc"}

SOURCE_ENDINGS = (".h", ".cpp", ".inc")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
LINK = re.compile(r"target_link_libraries\s*\(\s*(\S+)([^)]*)\)", re.S)


def layer_of(path_in_src):
    """The layer of a file, by its folder under src/; None outside them."""
    folder = os.path.dirname(path_in_src).replace(os.sep, "/")
    return folder if folder in RANK else None


def source_files(top):
    for folder, dirs, files in os.walk(top):
        dirs.sort()
        for name in sorted(files):
            if name.endswith(SOURCE_ENDINGS):
                yield os.path.join(folder, name)


def includes_of(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        for number, line in enumerate(f, 1):
            m = INCLUDE.match(line)
            if m:
                yield number, m.group(1)


def find_loops(edges):
    """The folder loops of a graph {folder: {folder, ...}}, each once."""
    loops, seen = [], set()
    state = {}

    def visit(node, stack):
        state[node] = "open"
        stack.append(node)
        for nxt in sorted(edges.get(node, ())):
            if state.get(nxt) == "open":
                loop = stack[stack.index(nxt):]
                key = frozenset(loop)
                if key not in seen:
                    seen.add(key)
                    loops.append(loop + [nxt])
            elif nxt not in state:
                visit(nxt, stack)
        stack.pop()
        state[node] = "done"

    for node in sorted(edges):
        if node not in state:
            visit(node, [])
    return loops


def check_sources(root, faults):
    src = os.path.join(root, "src")
    edges = {}
    count = 0
    for path in source_files(src):
        count += 1
        rel = os.path.relpath(path, src).replace(os.sep, "/")
        here = layer_of(rel)
        if here is None:
            faults.append(f"src/{rel}: not in a layer (the layers: {', '.join(LAYERS)})")
            continue
        for number, name in includes_of(path):
            where = f"src/{rel}:{number}"
            if name in GENERATED:
                continue
            if not os.path.isfile(os.path.join(src, name)):
                faults.append(f'{where}: "{name}" names no file from src/ (the include names its path from src/)')
                continue
            there = layer_of(name)
            if there is None:
                faults.append(f'{where}: "{name}" is not in a layer')
                continue
            if there != here:
                edges.setdefault(here, set()).add(there)
            if RANK[there] > RANK[here]:
                faults.append(f'{where}: wrong way: {here} includes "{name}" of {there}, a layer above it')
            elif there != here and here in USES and there not in USES[here]:
                faults.append(f'{where}: {here} includes "{name}" of {there}; it uses only '
                              f'{", ".join(sorted(USES[here]))}')
    for loop in find_loops(edges):
        faults.append("folder loop: " + " -> ".join(loop))
    return count


def check_tools(root, faults):
    src = os.path.join(root, "src")
    for tool in TOOL_DIRS:
        top = os.path.join(root, tool)
        if not os.path.isdir(top):
            continue
        for path in source_files(top):
            rel = os.path.relpath(path, root).replace(os.sep, "/")
            for number, name in includes_of(path):
                if any(os.path.isfile(os.path.join(root, t, name)) for t in TOOL_DIRS):
                    continue  # a header of the tools (kudel-dict builds on kudel-convert's)
                if not os.path.isfile(os.path.join(src, name)):
                    faults.append(f'{rel}:{number}: "{name}" names no file of the tool or from src/')
                    continue
                there = layer_of(name)
                if there not in TOOL_LAYERS:
                    faults.append(f'{rel}:{number}: "{name}" is of {there}; the batch tools use only '
                                  f'{", ".join(sorted(TOOL_LAYERS))}')


def link_lines(path):
    with open(path, encoding="utf-8") as f:
        text = re.sub(r"#[^\n]*", "", f.read())
    for m in LINK.finditer(text):
        yield m.group(1), m.group(2).split()


def check_links(root, faults):
    for folder, dirs, files in os.walk(os.path.join(root, "src")):
        dirs.sort()
        if "CMakeLists.txt" not in files:
            continue
        path = os.path.join(folder, "CMakeLists.txt")
        rel = os.path.relpath(path, root).replace(os.sep, "/")
        for target, items in link_lines(path):
            here = LIBRARIES.get(target)
            if here is None:
                continue
            for item in items:
                there = LIBRARIES.get(item)
                if there is not None and RANK[there] >= RANK[here] and item != target:
                    faults.append(f"{rel}: wrong way: {target} links {item} ({there}), not a layer below {here}")
                elif there is not None and here in USES and there not in USES[here] and item != target:
                    faults.append(f"{rel}: {target} links {item} ({there}); {here} uses only "
                                  f"{', '.join(sorted(USES[here]))}")
    allowed = {lib for lib, layer in LIBRARIES.items() if layer in TOOL_LAYERS} | TOOL_LIBRARIES
    for tool in TOOL_DIRS:
        path = os.path.join(root, tool, "CMakeLists.txt")
        if not os.path.isfile(path):
            continue
        rel = os.path.relpath(path, root).replace(os.sep, "/")
        for target, items in link_lines(path):
            for item in items:
                if item in LIBRARIES and item not in allowed:
                    faults.append(f"{rel}: {target} links {item}; the batch tools link only "
                                  f"{', '.join(sorted(a for a in allowed if a in LIBRARIES))}")


def main():
    parser = argparse.ArgumentParser(description="Checks that the folders of src/ stay layers.")
    parser.add_argument("--root", default=os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                        help="the tree that holds src/ (default: this repository)")
    args = parser.parse_args()
    if not os.path.isdir(os.path.join(args.root, "src")):
        print(f"check-layers: {args.root} has no src/", file=sys.stderr)
        return 2
    faults = []
    count = check_sources(args.root, faults)
    check_tools(args.root, faults)
    check_links(args.root, faults)
    for fault in faults:
        print(fault)
    if faults:
        print(f"check-layers: {len(faults)} fault(s)")
        return 1
    print(f"check-layers: {count} files of src/ in {len(LAYERS)} layers, every include the right way")
    return 0


if __name__ == "__main__":
    sys.exit(main())
