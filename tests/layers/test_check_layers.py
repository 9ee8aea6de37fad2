#!/usr/bin/env python3
"""tools/check-layers.py catches what it is for: an include that points the
wrong way, an include without its path, a folder loop, a file outside the
layers, a batch tool reaching above convert, a library linking a layer above it,
and the DOS files or the engine reaching the screen; and it passes the
repository as it is."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(HERE))
SCRIPT = os.path.join(REPO, "tools", "check-layers.py")


def run_check(root):
    result = subprocess.run([sys.executable, SCRIPT, "--root", root], capture_output=True, text=True)
    return result.returncode, result.stdout + result.stderr


def write_tree(root, files):
    for name, text in files.items():
        path = os.path.join(root, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)


# A small tree that is right: each file includes only its own layer and
# the layers below it, and a tool only text and convert.
CLEAN = {
    "src/text/text.h": "#pragma once\n",
    "src/platform/base/clock.h": '#pragma once\n#include "text/text.h"\n',
    "src/platform/screen/vram.h": '#pragma once\n#include "platform/base/clock.h"\n',
    "src/platform/keys/keyboard.h": '#pragma once\n#include "platform/screen/vram.h"\n',
    "src/platform/dos/files.h": '#pragma once\n#include "text/text.h"\n',
    "src/convert/engine.h": '#pragma once\n#include "platform/dos/files.h"\n',
    "src/convert/engine.cpp": '#include "convert/engine.h"\n\n#include <string>\n\n#include "text/text.h"\n',
    "src/ui/frame.h": '#pragma once\n#include "platform/keys/keyboard.h"\n',
    "src/app/main.cpp": '#include "convert/engine.h"\n#include "ui/frame.h"\n',
    "src/text/CMakeLists.txt": "add_library(kudel_text STATIC text.cpp)\ntarget_link_libraries(kudel_text PUBLIC kudel_options)\n",
    "src/ui/CMakeLists.txt": "target_link_libraries(kudel_ui PUBLIC kudel_platform kudel_text kudel_options)\n",
    "tools/kudel-convert/dictlines.h": "#pragma once\n",
    "tools/kudel-convert/main.cpp": '#include "convert/engine.h"\n#include "dictlines.h"\n',
    "tools/kudel-convert/CMakeLists.txt": "target_link_libraries(kudel_convert_tool PUBLIC kudel_convert kudel_options)\n",
    "tools/kudel-dict/main.cpp": '#include "dictlines.h"\n#include "text/text.h"\n',
}


class CheckLayersTest(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="kudel-layers-")

    def tearDown(self):
        shutil.rmtree(self.root, ignore_errors=True)

    def test_the_repository_passes_and_a_planted_wrong_way_include_fails(self):
        for part in ["src", "tools/kudel-convert", "tools/kudel-dict"]:
            shutil.copytree(os.path.join(REPO, part), os.path.join(self.root, part))
        status, output = run_check(self.root)
        self.assertEqual(status, 0, output)
        planted = os.path.join(self.root, "src", "text", "text.cpp")
        with open(planted, encoding="utf-8") as f:
            lines = f.read().split("\n")
        lines.insert(1, '#include "app/main_loop.h"')
        with open(planted, "w", encoding="utf-8") as f:
            f.write("\n".join(lines))
        status, output = run_check(self.root)
        self.assertEqual(status, 1, output)
        self.assertIn('src/text/text.cpp:2: wrong way: text includes "app/main_loop.h" of app', output)
        self.assertRegex(output, r"folder loop: app -> .*text -> app")

    def test_a_clean_tree_passes(self):
        write_tree(self.root, CLEAN)
        status, output = run_check(self.root)
        self.assertEqual(status, 0, output)
        self.assertIn("every include the right way", output)

    def test_each_fault_is_found(self):
        cases = [
            ("a layer includes one above it",
             {"src/platform/dos/files.h": '#pragma once\n#include "ui/frame.h"\n'},
             'src/platform/dos/files.h:2: wrong way: platform/dos includes "ui/frame.h" of ui'),
            ("the parts of platform keep their order",
             {"src/platform/screen/vram.h": '#pragma once\n#include "platform/keys/keyboard.h"\n'},
             "folder loop: platform/keys -> platform/screen -> platform/keys"),
            ("an include without its path",
             {"src/app/main.cpp": '#include "engine.h"\n'},
             'src/app/main.cpp:1: "engine.h" names no file from src/'),
            ("a file outside the layers",
             {"src/shell/keys.h": "#pragma once\n"},
             "src/shell/keys.h: not in a layer"),
            ("a file directly in src/",
             {"src/main.cpp": "int main() {}\n"},
             "src/main.cpp: not in a layer"),
            ("a batch tool reaches the screen kit",
             {"tools/kudel-convert/main.cpp": '#include "ui/frame.h"\n'},
             'tools/kudel-convert/main.cpp:1: "ui/frame.h" is of ui; the batch tools use only'),
            ("a library links a layer above it",
             {"src/text/CMakeLists.txt": "target_link_libraries(kudel_text PUBLIC kudel_ui)\n"},
             "src/text/CMakeLists.txt: wrong way: kudel_text links kudel_ui (ui)"),
            ("the DOS files draw",
             {"src/platform/dos/files.h": '#pragma once\n#include "platform/screen/vram.h"\n'},
             'src/platform/dos/files.h:2: platform/dos includes "platform/screen/vram.h" of platform/screen; '
             'it uses only platform/base, text'),
            ("the engine draws",
             {"src/convert/engine.cpp": '#include "convert/engine.h"\n#include "platform/screen/vram.h"\n'},
             'src/convert/engine.cpp:2: convert includes "platform/screen/vram.h" of platform/screen'),
            ("the DOS files link the screen",
             {"src/platform/CMakeLists.txt":
              "target_link_libraries(kudel_platform_dos PUBLIC kudel_platform_screen kudel_text)\n"},
             "src/platform/CMakeLists.txt: kudel_platform_dos links kudel_platform_screen (platform/screen); "
             "platform/dos uses only platform/base, text"),
            ("a batch tool links the game",
             {"tools/kudel-convert/CMakeLists.txt":
              "target_link_libraries(kudel_convert_tool PUBLIC kudel_convert\n  kudel_game kudel_options)\n"},
             "tools/kudel-convert/CMakeLists.txt: kudel_convert_tool links kudel_game"),
        ]
        for name, change, expected in cases:
            with self.subTest(name):
                shutil.rmtree(self.root)
                os.makedirs(self.root)
                write_tree(self.root, {**CLEAN, **change})
                status, output = run_check(self.root)
                self.assertEqual(status, 1, output)
                self.assertIn(expected, output)


if __name__ == "__main__":
    unittest.main()
