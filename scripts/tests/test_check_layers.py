"""Runs scripts/check_layers.py on small trees made in temporary folders.

    python3 -m unittest discover -s scripts/tests
"""

import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "check_layers.py")

# Three layers: a value library, an engine on it and widgets on the engine,
# with a widget library in a sub-folder of the widget one. Comments name
# libraries and headers that must not count.
CLEAN_TREE = {
    "CMakeLists.txt": "add_subdirectory(src)\n",
    "cmake/KvTargets.cmake": "function(kv_add_library target)\nendfunction()\n",
    "src/CMakeLists.txt": "add_subdirectory(base)\nadd_subdirectory(model)\nadd_subdirectory(panels)\n",
    "src/base/CMakeLists.txt": (
        "# kv_add_library(kv_panels)\n"
        "kv_add_library(kv_base PUBLIC_DEPS Qt6::Core ${CMAKE_DL_LIBS})\n"
        "kv_add_tests(kv_base)\n"),
    "src/base/Base.h": "#pragma once\n#include <QString>\n",
    "src/base/Base.cpp": (
        '#include "Base.h"\n'
        '#include "KvVersion.h"\n'
        '// #include "panels/Panel.h"\n'
        '/* #include <QWidget>\n'
        '   #include "model/Model.h" */\n'
        'const char* text = R"(\n#include "model/Model.h"\n)";\n'),
    "src/base/tests/BaseTest.cpp": '#include "base/Base.h"\n#include <gtest/gtest.h>\n',
    "src/model/CMakeLists.txt": (
        "kv_add_library(kv_model\n"
        "  PUBLIC_DEPS kv_base   # not kv_panels\n"
        "  PRIVATE_DEPS Qt6::Gui)\n"
        "kv_add_tests(kv_model DEPS Qt6::Test)\n"),
    "src/model/Model.h": '#pragma once\n#include "base/Base.h"\n',
    "src/model/Model.cpp": '#include "Model.h"\n#include <QImage>\n',
    "src/model/tests/ModelTest.cpp": (
        '#include "model/Model.h"\n#include "support/Fixture.h"\n#include <gtest/gtest.h>\n'),
    "src/model/tests/support/Fixture.h": '#pragma once\n#include "base/Base.h"\n',
    "src/panels/CMakeLists.txt": (
        "kv_add_library(kv_panels WIDGETS\n"
        "  PUBLIC_DEPS kv_model Qt6::Widgets)\n"
        "kv_add_tests(kv_panels DEPS kv_panels_dialogs Qt6::Test)\n"),
    "src/panels/Panel.h": '#pragma once\n#include <QWidget>\n#include "model/Model.h"\n',
    "src/panels/tests/PanelTest.cpp": '#include "panels/dialogs/Dialog.h"\n#include <QtWidgets/QLabel>\n',
    "src/panels/dialogs/CMakeLists.txt": "kv_add_library(kv_panels_dialogs WIDGETS PUBLIC_DEPS kv_panels Qt6::PrintSupport)\n",
    "src/panels/dialogs/Dialog.h": '#pragma once\n#include <QDialog>\n#include <QPrinter>\n#include "panels/Panel.h"\n',
}


def run(tree):
    with tempfile.TemporaryDirectory() as root:
        for path, text in tree.items():
            if text is None:
                continue
            full = os.path.join(root, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "w", encoding="utf-8") as f:
                f.write(text)
        done = subprocess.run([sys.executable, SCRIPT, root], capture_output=True, text=True)
        return done.returncode, done.stdout + done.stderr


def changed(**files):
    """The clean tree with files replaced; keys use "__" for "/" and "_dot_" for "."."""
    tree = dict(CLEAN_TREE)
    for key, text in files.items():
        tree[key.replace("__", "/").replace("_dot_", ".")] = text
    return tree


class CheckLayersTest(unittest.TestCase):
    def test_clean_tree_passes_and_lists_layers_bottom_first(self):
        status, out = run(CLEAN_TREE)
        self.assertEqual(status, 0, out)
        rows = [line.split() for line in out.splitlines()[1:-1]]
        self.assertEqual(rows, [
            ["0", "kv_base", "engine", "-"],
            ["1", "kv_model", "engine", "kv_base"],
            ["2", "kv_panels", "WIDGETS", "kv_model"],
            ["3", "kv_panels_dialogs", "WIDGETS", "kv_panels"],
        ])
        self.assertEqual(out.splitlines()[-1], "layering: 4 libraries, no cycle, no stray include")

    def test_faults_are_named_with_their_place(self):
        cases = [
            ("include of a library not depended on",
             changed(src__base__Base_dot_cpp='#include "Base.h"\n\n#include "model/Model.h"\n'),
             ['src/base/Base.cpp:3: includes "model/Model.h" of kv_model, which kv_base does not depend on']),
            ("relative include resolved against the including folder",
             changed(src__model__Model_dot_cpp='#include "../panels/Panel.h"\n'),
             ['src/model/Model.cpp:1: includes "../panels/Panel.h" of kv_panels, which kv_model does not depend on']),
            ("a header belongs to the sub-folder library that holds it",
             changed(src__panels__Panel_dot_h='#pragma once\n#include "panels/dialogs/Dialog.h"\n'),
             ['src/panels/Panel.h:2: includes "panels/dialogs/Dialog.h" of kv_panels_dialogs, '
              'which kv_panels does not depend on']),
            ("header in a folder that is no library",
             changed(src__stray__Helper_dot_h="#pragma once\n",
                     src__model__tests__ModelTest_dot_cpp='#include "stray/Helper.h"\n'),
             ['src/model/tests/ModelTest.cpp:1: includes "stray/Helper.h" from src/stray, which is no library',
              "src/stray: holds 1 source file (Helper.h) but is no library"]),
            ("header that moved away",
             changed(src__model__Model_dot_cpp='#include "Model.h"\n#include "base/Gone.h"\n'),
             ['src/model/Model.cpp:2: includes "base/Gone.h", which names no file under src/']),
            ("a test header of another library",
             changed(src__panels__tests__PanelTest_dot_cpp='#include "model/tests/support/Fixture.h"\n'),
             ['src/panels/tests/PanelTest.cpp:1: includes "model/tests/support/Fixture.h", '
              "a test file of kv_model, which only its own tests may include"]),
            ("cycle",
             changed(src__base__CMakeLists_dot_txt="kv_add_library(kv_base PRIVATE_DEPS kv_model)\n"),
             ["dependency cycle: kv_base -> kv_model -> kv_base"]),
            ("unknown library",
             changed(src__model__CMakeLists_dot_txt="kv_add_library(kv_model\n  PUBLIC_DEPS kv_base kv_nope)\n"),
             ["src/model/CMakeLists.txt:2: kv_model depends on kv_nope, which no kv_add_library defines"]),
            ("unknown library in the tests",
             changed(src__base__CMakeLists_dot_txt="kv_add_library(kv_base)\nkv_add_tests(kv_base DEPS kv_nope)\n"),
             ["src/base/CMakeLists.txt:2: the tests of kv_base depend on kv_nope, which no kv_add_library defines"]),
            ("engine including a widget header",
             changed(src__model__Model_dot_cpp='#include "Model.h"\n#include <QDialog>\n'),
             ["src/model/Model.cpp:2: includes <QDialog> of Qt6::Widgets, which engine kv_model may not use"]),
            ("engine test including a widget header by module",
             changed(src__model__tests__ModelTest_dot_cpp='#include <QtOpenGLWidgets/QOpenGLWidget>\n'),
             ["src/model/tests/ModelTest.cpp:1: includes <QtOpenGLWidgets/QOpenGLWidget> of Qt6::OpenGLWidgets, "
              "which engine kv_model may not use in its tests"]),
            ("engine listing Qt Widgets",
             changed(src__model__CMakeLists_dot_txt="kv_add_library(kv_model\n  PUBLIC_DEPS kv_base\n  PRIVATE_DEPS Qt6::Widgets)\n"),
             ["src/model/CMakeLists.txt:3: engine kv_model depends on Qt6::Widgets"]),
            ("engine reaching Print Support through a library below",
             changed(src__base__CMakeLists_dot_txt="kv_add_library(kv_base PUBLIC_DEPS Qt6::PrintSupport)\n"),
             ["src/base/CMakeLists.txt:1: engine kv_base depends on Qt6::PrintSupport",
              "src/model/CMakeLists.txt:1: engine kv_model depends on Qt6::PrintSupport through kv_model -> kv_base"]),
            ("engine depending on a widget library",
             changed(src__model__CMakeLists_dot_txt="kv_add_library(kv_model PUBLIC_DEPS kv_base kv_panels_dialogs)\n"),
             ["src/model/CMakeLists.txt:1: engine kv_model depends on WIDGETS library kv_panels_dialogs",
              "engine kv_model depends on WIDGETS library kv_panels through kv_model -> kv_panels_dialogs -> kv_panels"]),
            ("engine tests naming a widget library",
             changed(src__base__CMakeLists_dot_txt="kv_add_library(kv_base)\nkv_add_tests(kv_base DEPS kv_panels)\n"),
             ["src/base/CMakeLists.txt:2: the tests of engine kv_base depend on WIDGETS library kv_panels"]),
            ("test including a library its tests do not name",
             changed(src__base__tests__BaseTest_dot_cpp='#include <gtest/gtest.h>\n#include "model/Model.h"\n'),
             ['src/base/tests/BaseTest.cpp:2: includes "model/Model.h" of kv_model, '
              "which the tests of kv_base do not depend on"]),
            ("link multiplicity",
             changed(cmake__KvTargets_dot_cmake="set_property(TARGET t PROPERTY LINK_INTERFACE_MULTIPLICITY 4)\n"),
             ["cmake/KvTargets.cmake:1: sets LINK_INTERFACE_MULTIPLICITY"]),
            ("unclosed call",
             changed(src__base__CMakeLists_dot_txt="\nkv_add_library(kv_base PUBLIC_DEPS Qt6::Core\n"),
             ["src/base/CMakeLists.txt:2: kv_add_library( is never closed"]),
        ]
        for name, tree, expected in cases:
            with self.subTest(name):
                status, out = run(tree)
                self.assertEqual(status, 1, out)
                for text in expected:
                    self.assertIn(text, out)
                findings = out.splitlines()[:-1]
                self.assertEqual(len(findings), len(set(findings)), out)
                self.assertTrue(out.splitlines()[-1].startswith("layering: "), out)

    def test_library_named_in_test_deps_may_be_included_by_the_tests(self):
        tree = changed(
            src__base__tests__BaseTest_dot_cpp='#include "model/Model.h"\n',
            src__base__CMakeLists_dot_txt="kv_add_library(kv_base)\nkv_add_tests(kv_base\n  DEPS kv_model)\n")
        status, out = run(tree)
        self.assertEqual(status, 0, out)


if __name__ == "__main__":
    unittest.main()
