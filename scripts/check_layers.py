#!/usr/bin/env python3
"""Checks that the libraries under src/ form layers and that the sources keep to them.

    python3 scripts/check_layers.py [ROOT]

ROOT is the repository (by default the one holding this script). Every
src/**/CMakeLists.txt is read for kv_add_library and kv_add_tests:

    kv_add_library(<target> [WIDGETS] [PUBLIC_DEPS ...] [PRIVATE_DEPS ...] [EXCLUDE file ...])
    kv_add_tests(<library> [DEPS ...] [ENVIRONMENT ...])

A folder holding such a kv_add_library is one library; its own files are the
sources directly in it, its test files everything under its tests/ folder.
Names beginning with kv_ are our libraries, any other dependency is external.

Checked:
  - a quoted include that resolves to a file under src/ belongs to the
    including library or to one it depends on (directly or not); test files
    may also reach what the DEPS of their kv_add_tests reach;
  - the declared kv_ graph has no cycle and names no undefined library;
  - an engine (a library without WIDGETS) neither reaches a WIDGETS library
    nor Qt Widgets, OpenGL Widgets or Print Support, by its dependencies or
    by an include, and neither do its tests;
  - nothing sets LINK_INTERFACE_MULTIPLICITY, which only hides cycles.

Every finding is printed as one line, and the exit status is then 1. On
success the libraries are listed bottom layer first.
"""

import collections
import os
import re
import subprocess
import sys

SOURCE_SUFFIXES = (".h", ".hh", ".hpp", ".hxx", ".inl", ".ipp", ".tpp", ".c", ".cc", ".cpp", ".cxx")
HEADER_SUFFIXES = (".h", ".hh", ".hpp", ".hxx", ".inl", ".ipp", ".tpp")

# Qt modules that only a WIDGETS library may use, by CMake target and by include folder.
WIDGET_MODULES = {
    "QtWidgets": "Qt6::Widgets",
    "QtOpenGLWidgets": "Qt6::OpenGLWidgets",
    "QtPrintSupport": "Qt6::PrintSupport",
}

# Class headers of those modules in Qt 6, for a machine whose Qt headers
# cannot be found; where they can, the listing of the real folders is added.
FALLBACK_WIDGET_HEADERS = {
    "QtWidgets": """
        QAbstractButton QAbstractGraphicsShapeItem QAbstractItemDelegate QAbstractItemView
        QAbstractScrollArea QAbstractSlider QAbstractSpinBox QAccessibleWidget QApplication
        QBoxLayout QButtonGroup QCalendarWidget QCheckBox QColorDialog QColormap QColumnView
        QComboBox QCommandLinkButton QCommonStyle QCompleter QDataWidgetMapper QDateEdit
        QDateTimeEdit QDial QDialog QDialogButtonBox QDockWidget QDoubleSpinBox QErrorMessage
        QFileDialog QFileIconProvider QFocusFrame QFontComboBox QFontDialog QFormLayout QFrame
        QGesture QGestureEvent QGestureRecognizer QGraphicsAnchor QGraphicsAnchorLayout
        QGraphicsBlurEffect QGraphicsColorizeEffect QGraphicsDropShadowEffect QGraphicsEffect
        QGraphicsEllipseItem QGraphicsGridLayout QGraphicsItem QGraphicsItemAnimation
        QGraphicsItemGroup QGraphicsLayout QGraphicsLayoutItem QGraphicsLineItem
        QGraphicsLinearLayout QGraphicsObject QGraphicsOpacityEffect QGraphicsPathItem
        QGraphicsPixmapItem QGraphicsPolygonItem QGraphicsProxyWidget QGraphicsRectItem
        QGraphicsRotation QGraphicsScale QGraphicsScene QGraphicsSceneContextMenuEvent
        QGraphicsSceneDragDropEvent QGraphicsSceneEvent QGraphicsSceneHelpEvent
        QGraphicsSceneHoverEvent QGraphicsSceneMouseEvent QGraphicsSceneMoveEvent
        QGraphicsSceneResizeEvent QGraphicsSceneWheelEvent QGraphicsSimpleTextItem
        QGraphicsTextItem QGraphicsTransform QGraphicsView QGraphicsWidget QGridLayout QGroupBox
        QHBoxLayout QHeaderView QInputDialog QItemDelegate QItemEditorCreator
        QItemEditorCreatorBase QItemEditorFactory QKeySequenceEdit QLCDNumber QLabel QLayout
        QLayoutItem QLineEdit QListView QListWidget QListWidgetItem QMainWindow QMdiArea
        QMdiSubWindow QMenu QMenuBar QMessageBox QPanGesture QPinchGesture
        QPlainTextDocumentLayout QPlainTextEdit QProgressBar QProgressDialog QProxyStyle
        QPushButton QRadioButton QRubberBand QScrollArea QScrollBar QScroller QScrollerProperties
        QSizeGrip QSizePolicy QSlider QSpacerItem QSpinBox QSplashScreen QSplitter QSplitterHandle
        QStackedLayout QStackedWidget QStandardItemEditorCreator QStatusBar QStyle QStyleFactory
        QStyleHintReturn QStyleHintReturnMask QStyleHintReturnVariant QStyleOption
        QStyleOptionButton QStyleOptionComboBox QStyleOptionComplex QStyleOptionDockWidget
        QStyleOptionFocusRect QStyleOptionFrame QStyleOptionGraphicsItem QStyleOptionGroupBox
        QStyleOptionHeader QStyleOptionHeaderV2 QStyleOptionMenuItem QStyleOptionProgressBar
        QStyleOptionRubberBand QStyleOptionSizeGrip QStyleOptionSlider QStyleOptionSpinBox
        QStyleOptionTab QStyleOptionTabBarBase QStyleOptionTabWidgetFrame QStyleOptionTitleBar
        QStyleOptionToolBar QStyleOptionToolBox QStyleOptionToolButton QStyleOptionViewItem
        QStylePainter QStylePlugin QStyledItemDelegate QSwipeGesture QSystemTrayIcon QTabBar
        QTabWidget QTableView QTableWidget QTableWidgetItem QTableWidgetSelectionRange
        QTapAndHoldGesture QTapGesture QTextBrowser QTextEdit QTileRules QTimeEdit QToolBar
        QToolBox QToolButton QToolTip QTreeView QTreeWidget QTreeWidgetItem
        QTreeWidgetItemIterator QUndoView QVBoxLayout QWhatsThis QWidget QWidgetAction QWidgetData
        QWidgetItem QWidgetItemV2 QWizard QWizardPage QtWidgets QtWidgetsDepends QtWidgetsVersion
    """,
    "QtOpenGLWidgets": "QOpenGLWidget QtOpenGLWidgets QtOpenGLWidgetsDepends QtOpenGLWidgetsVersion",
    "QtPrintSupport": """
        QAbstractPrintDialog QPageSetupDialog QPrintDialog QPrintEngine QPrintPreviewDialog
        QPrintPreviewWidget QPrinter QPrinterInfo QtPrintSupport QtPrintSupportDepends
        QtPrintSupportVersion
    """,
}

IDENTIFIER_RE = re.compile(r"[A-Za-z_][A-Za-z0-9_]*")
BRACKET_OPEN_RE = re.compile(r"\[(=*)\[")
# Read left to right, so that an include is only seen where the compiler sees
# one: comments and string literals (also raw ones) are passed over whole.
SOURCE_TOKEN_RE = re.compile(r"""
    (?=^|[/"']|(?:u8|u|U|L)?R")
    (?:
    (?P<include> ^[ \t]*\#[ \t]*include[ \t]*(?P<delimiter>[<"])(?P<path>[^>"\n]+)[>"])
  | (?P<line_comment> //[^\n]*)
  | (?P<block_comment> /\*.*?(?:\*/|\Z))
  | (?P<raw_string> (?:u8|u|U|L)?R"(?P<raw_delimiter>[^ ()\\\t\n]{0,16})\(.*?(?:\)(?P=raw_delimiter)"|\Z))
  | (?P<string> "(?:\\.|[^"\\\n])*")
  | (?P<character> '(?:\\.|[^'\\\n])*')
    )
""", re.MULTILINE | re.DOTALL | re.VERBOSE)


class Finding(Exception):
    pass


# ---------------------------------------------------------------- CMake text

def cmake_commands(text):
    """Yields (name, line, [(argument, line)]) for every command call in CMake text."""
    i, n, line = 0, len(text), 1

    def bracket_close(pos):
        # At "[" of "[==[": returns the closing "]==]" or None when no bracket opens here.
        m = BRACKET_OPEN_RE.match(text, pos)
        return "]" + m.group(1) + "]" if m else None

    def comment_end(pos):
        # At "#": a bracket comment "#[[ ... ]]" ends at its close, any other at the line's end.
        close = bracket_close(pos + 1)
        j = text.find(close, pos) if close else -1
        if j >= 0:
            return j + len(close)
        j = text.find("\n", pos)
        return n if j < 0 else j

    def skip_blank(i, line):
        """Past blanks, line ends and comments: the next position and its line."""
        while i < n:
            c = text[i]
            if c == "\n":
                line += 1
                i += 1
            elif c in " \t\r":
                i += 1
            elif c == "#":
                end = comment_end(i)
                line += text.count("\n", i, end)
                i = end
            else:
                break
        return i, line

    while True:
        i, line = skip_blank(i, line)
        if i >= n:
            break
        m = IDENTIFIER_RE.match(text, i)
        if not m:
            raise Finding(f"{line}: cannot read CMake text at {text[i:i + 20]!r}")
        name, call_line = m.group(0), line
        i = m.end()
        while i < n and text[i] in " \t":
            i += 1
        if i >= n or text[i] != "(":
            raise Finding(f"{line}: expected '(' after {name}")
        i += 1
        args, depth = [], 0
        while True:
            i, line = skip_blank(i, line)
            if i >= n:
                raise Finding(f"{call_line}: {name}( is never closed")
            c = text[i]
            if c == "(":
                depth += 1
                i += 1
            elif c == ")":
                i += 1
                if depth == 0:
                    break
                depth -= 1
            elif c == '"':
                j, start_line, value = i + 1, line, []
                while j < n and text[j] != '"':
                    if text[j] == "\\" and j + 1 < n:
                        value.append(text[j:j + 2] if text[j + 1] not in '"\\' else text[j + 1])
                        j += 2
                        continue
                    value.append(text[j])
                    j += 1
                value = "".join(value)
                line += value.count("\n")
                args.extend((part, start_line) for part in value.split(";") if part)
                i = j + 1
            elif c == "[" and bracket_close(i):
                close = bracket_close(i)
                j = text.find(close, i)
                if j < 0:
                    raise Finding(f"{line}: bracket argument is never closed")
                value = text[i + len(close):j]
                args.extend((part, line) for part in value.split(";") if part)
                line += value.count("\n")
                i = j + len(close)
            else:
                j, ref_depth = i, 0
                while j < n:
                    d = text[j]
                    if d == "\\" and j + 1 < n:
                        j += 2
                        continue
                    if text.startswith("${", j) or text.startswith("$<", j):
                        ref_depth += 1
                        j += 2
                        continue
                    if ref_depth and d in "}>":
                        ref_depth -= 1
                        j += 1
                        continue
                    if not ref_depth and (d in ' \t\r\n()#"'):
                        break
                    j += 1
                args.extend((part, line) for part in text[i:j].split(";") if part)
                i = j
        yield name, call_line, args


def parse_arguments(args, options, multi):
    """Sorts arguments the way cmake_parse_arguments does: values of a keyword
    given twice are joined; values after an option are unparsed."""
    parsed = {key: [] for key in multi}
    flags, unparsed, current = set(), [], None
    for value, line in args:
        if value in options:
            flags.add(value)
            current = None
        elif value in multi:
            current = value
        elif current:
            parsed[current].append((value, line))
        else:
            unparsed.append((value, line))
    return flags, parsed, unparsed


# ---------------------------------------------------------------- the tree

class Library:
    def __init__(self, name, folder, cmake_file, line):
        self.name, self.folder, self.cmake_file, self.line = name, folder, cmake_file, line
        self.widgets = False
        self.deps = []          # (dependency, line), PUBLIC_DEPS then PRIVATE_DEPS
        self.test_deps = []     # (dependency, line) of kv_add_tests DEPS

    def kv_deps(self):
        return unique(d for d, _ in self.deps if d.startswith("kv_"))

    def kind(self):
        return "WIDGETS" if self.widgets else "engine"


def unique(items):
    return list(dict.fromkeys(items))


def rel(root, path):
    return os.path.relpath(path, root).replace(os.sep, "/")


def read_text(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        return f.read()


def walk(top):
    for folder, dirs, files in os.walk(top):
        dirs[:] = sorted(d for d in dirs if not d.startswith("."))
        yield folder, sorted(files)


def read_libraries(root, findings):
    """Returns {name: Library} and {folder: Library} from every src/**/CMakeLists.txt."""
    by_name, by_folder = {}, {}
    tests_calls = []
    for folder, files in walk(os.path.join(root, "src")):
        if "CMakeLists.txt" not in files:
            continue
        cmake_file = os.path.join(folder, "CMakeLists.txt")
        shown = rel(root, cmake_file)
        try:
            commands = list(cmake_commands(read_text(cmake_file)))
        except Finding as e:
            findings.append(f"{shown}:{e}")
            continue
        for name, line, args in commands:
            name = name.lower()
            if name == "kv_add_library":
                flags, parsed, unparsed = parse_arguments(
                    args, {"WIDGETS"}, ("PUBLIC_DEPS", "PRIVATE_DEPS", "EXCLUDE"))
                if not unparsed:
                    findings.append(f"{shown}:{line}: kv_add_library names no target")
                    continue
                target = unparsed[0][0]
                for extra, extra_line in unparsed[1:]:
                    findings.append(f"{shown}:{extra_line}: kv_add_library({target}) ignores "
                                    f"{extra!r}, which follows no PUBLIC_DEPS or PRIVATE_DEPS")
                if folder in by_folder:
                    findings.append(f"{shown}:{line}: {target} is a second library in "
                                    f"{rel(root, folder)}, which already holds {by_folder[folder].name}")
                    continue
                if target in by_name:
                    other = by_name[target]
                    findings.append(f"{shown}:{line}: {target} is defined again "
                                    f"(first in {other.cmake_file}:{other.line})")
                    continue
                lib = Library(target, folder, shown, line)
                lib.widgets = "WIDGETS" in flags
                lib.deps = parsed["PUBLIC_DEPS"] + parsed["PRIVATE_DEPS"]
                by_name[target] = lib
                by_folder[folder] = lib
            elif name == "kv_add_tests":
                tests_calls.append((folder, shown, line, args))
    for folder, shown, line, args in tests_calls:
        _, parsed, unparsed = parse_arguments(args, set(), ("DEPS", "ENVIRONMENT"))
        target = unparsed[0][0] if unparsed else None
        lib = by_folder.get(folder)
        if lib is None or target != lib.name:
            findings.append(f"{shown}:{line}: kv_add_tests({target or ''}) must name the library "
                            f"of its own folder" + (f", {lib.name}" if lib else ", which has none"))
            continue
        lib.test_deps.extend(parsed["DEPS"])
    return by_name, by_folder


# ---------------------------------------------------------------- the graph

def reachable_paths(start, graph):
    """Shortest dependency path from start to every library it reaches: {name: [start, ..., name]}."""
    paths = {start: [start]}
    queue = collections.deque([start])
    while queue:
        node = queue.popleft()
        for dep in graph.get(node, ()):
            if dep not in paths:
                paths[dep] = paths[node] + [dep]
                queue.append(dep)
    return paths


def closure(start, graph):
    return set(reachable_paths(start, graph)) - {start}


def strongly_connected(graph):
    index, low, on_stack, stack, components = {}, {}, set(), [], []

    def visit(v):
        index[v] = low[v] = len(index)
        stack.append(v)
        on_stack.add(v)
        for w in graph.get(v, ()):
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in on_stack:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            component = set()
            while True:
                w = stack.pop()
                on_stack.discard(w)
                component.add(w)
                if w == v:
                    break
            components.append(component)

    sys.setrecursionlimit(max(1000, 4 * len(graph) + 100))
    for v in sorted(graph):
        if v not in index:
            visit(v)
    return components


def cycles(graph):
    """One shortest cycle through every edge that lies on a cycle, each
    starting at its smallest name, so every edge to cut is shown."""
    found = set()
    for component in strongly_connected(graph):
        inner = {v: [w for w in graph[v] if w in component] for v in component}
        for a in sorted(component):
            for b in inner[a]:
                if b == a:
                    found.add((a,))
                    continue
                if len(component) < 2:
                    continue
                back = reachable_paths(b, inner)[a]
                cycle = [a] + back[:-1]
                k = cycle.index(min(cycle))
                found.add(tuple(cycle[k:] + cycle[:k]))
    return sorted(found, key=lambda c: (len(c), c))


def layers(graph):
    layer = {}

    def of(v):
        if v not in layer:
            layer[v] = 1 + max((of(w) for w in graph[v]), default=-1)
        return layer[v]

    for v in graph:
        of(v)
    return layer


# ---------------------------------------------------------------- Qt headers

def qt_header_folder():
    for qmake in ("qmake6", "qmake"):
        try:
            out = subprocess.run([qmake, "-query", "QT_INSTALL_HEADERS"], capture_output=True,
                                 text=True, timeout=20)
        except (OSError, subprocess.SubprocessError):
            continue
        folder = out.stdout.strip()
        if out.returncode == 0 and os.path.isdir(os.path.join(folder, "QtWidgets")):
            return folder
    for folder in ("/usr/include/x86_64-linux-gnu/qt6", "/usr/include/qt6"):
        if os.path.isdir(os.path.join(folder, "QtWidgets")):
            return folder
    return None


def widget_headers():
    """{bare header name: Qt module target} for headers only a WIDGETS library may include."""
    headers = {}
    for module, names in FALLBACK_WIDGET_HEADERS.items():
        for name in names.split():
            headers[name] = WIDGET_MODULES[module]
    folder = qt_header_folder()
    if folder:
        elsewhere = set()
        for module in sorted(os.listdir(folder)):
            path = os.path.join(folder, module)
            if module not in WIDGET_MODULES and os.path.isdir(path):
                elsewhere.update(os.listdir(path))
        for module, target in WIDGET_MODULES.items():
            for name in os.listdir(os.path.join(folder, module)):
                # Qt Widgets still carries forwarding headers (qaction.h) for
                # classes that moved to Qt Gui: those are no widget headers.
                if name not in elsewhere and os.path.isfile(os.path.join(folder, module, name)):
                    headers[name] = target
    return headers


def widget_module_of(spelled, headers):
    top = spelled.split("/", 1)[0]
    if top in WIDGET_MODULES:
        return WIDGET_MODULES[top]
    return headers.get(spelled)


# ---------------------------------------------------------------- sources

def includes(text):
    """Yields (line, delimiter, path) for every #include outside comments and string literals."""
    line, counted = 1, 0
    for m in SOURCE_TOKEN_RE.finditer(text):
        if m.lastgroup == "include":
            line += text.count("\n", counted, m.start())
            counted = m.start()
            yield line, m.group("delimiter"), m.group("path").strip()


class SourceTree:
    """Tells for a file under src/ which library it belongs to."""

    def __init__(self, root, by_folder):
        self.root = root
        self.src = os.path.join(root, "src")
        self.by_folder = by_folder

    def owner(self, path):
        """(library, is_test) for a file under src/, or (None, False) for one in no library."""
        folder = os.path.dirname(path)
        if folder in self.by_folder:
            return self.by_folder[folder], False
        parts = os.path.relpath(folder, self.src).split(os.sep)
        if "tests" in parts:
            lib_folder = os.path.join(self.src, *parts[:parts.index("tests")])
            if lib_folder in self.by_folder:
                return self.by_folder[lib_folder], True
        return None, False

    def resolve(self, including, delimiter, spelled, test_of):
        """The file under src/ an include names, or None for one from elsewhere."""
        bases = []
        if delimiter == '"':
            bases.append(os.path.dirname(including))
        if test_of is not None:
            bases.append(os.path.join(test_of.folder, "tests"))
        bases.append(self.src)
        for base in bases:
            candidate = os.path.normpath(os.path.join(base, spelled))
            if os.path.isfile(candidate):
                inside = os.path.commonpath([candidate, self.src]) == self.src
                return candidate if inside else None
        return None


def check_sources(root, by_name, by_folder, graph, findings):
    tree = SourceTree(root, by_folder)
    headers = widget_headers()
    reach = {name: closure(name, graph) | {name} for name in by_name}
    test_reach = {}
    for name, lib in by_name.items():
        allowed = set(reach[name])
        for dep, _ in lib.test_deps:
            if dep in by_name:
                allowed |= reach[dep]
        test_reach[name] = allowed

    stray_folders = {}
    for folder, files in walk(tree.src):
        for file_name in files:
            if not file_name.endswith(SOURCE_SUFFIXES):
                continue
            path = os.path.join(folder, file_name)
            lib, is_test = tree.owner(path)
            if lib is None:
                stray_folders.setdefault(folder, []).append(file_name)
                continue
            shown = rel(root, path)
            for line, delimiter, spelled in includes(read_text(path)):
                quoted = f"{delimiter}{spelled}{'>' if delimiter == '<' else chr(34)}"
                target = tree.resolve(path, delimiter, spelled, lib if is_test else None)
                if target is None and delimiter == '"' and "/" in spelled \
                        and os.path.isdir(os.path.join(tree.src, spelled.split("/")[0])):
                    # Spelled like one of ours: a header that moved or went away.
                    findings.append(f"{shown}:{line}: includes {quoted}, which names no file under src/")
                    continue
                if target is None:
                    module = widget_module_of(spelled, headers)
                    if module and not lib.widgets:
                        findings.append(f"{shown}:{line}: includes {quoted} of {module}, which "
                                        f"engine {lib.name} may not use" + (" in its tests" if is_test else ""))
                    continue
                target_lib, target_is_test = tree.owner(target)
                where = rel(root, os.path.dirname(target))
                if target_lib is None:
                    findings.append(f"{shown}:{line}: includes {quoted} from {where}, "
                                    f"which is no library (no kv_add_library there)")
                elif target_is_test:
                    if not is_test or target_lib is not lib:
                        findings.append(f"{shown}:{line}: includes {quoted}, a test file of "
                                        f"{target_lib.name}, which only its own tests may include")
                elif is_test and target_lib.name not in test_reach[lib.name]:
                    findings.append(f"{shown}:{line}: includes {quoted} of {target_lib.name}, which "
                                    f"the tests of {lib.name} do not depend on")
                elif not is_test and target_lib.name not in reach[lib.name]:
                    findings.append(f"{shown}:{line}: includes {quoted} of {target_lib.name}, which "
                                    f"{lib.name} does not depend on")
    for folder, files in sorted(stray_folders.items()):
        count = len(files)
        findings.append(f"{rel(root, folder)}: holds {count} source file{'s' if count != 1 else ''} "
                        f"({', '.join(files[:3])}{', ...' if count > 3 else ''}) but is no library "
                        f"(no kv_add_library there)")


def check_graph(by_name, findings):
    """Checks the declared dependencies; returns the kv_ graph of known libraries."""
    graph = {}
    for name, lib in sorted(by_name.items()):
        graph[name] = []
        for dep, line in lib.deps:
            if not dep.startswith("kv_"):
                continue
            if dep not in by_name:
                findings.append(f"{lib.cmake_file}:{line}: {name} depends on {dep}, "
                                f"which no kv_add_library defines")
            elif dep not in graph[name]:
                graph[name].append(dep)
        for dep, line in lib.test_deps:
            if dep.startswith("kv_") and dep not in by_name:
                findings.append(f"{lib.cmake_file}:{line}: the tests of {name} depend on {dep}, "
                                f"which no kv_add_library defines")
    for cycle in cycles(graph):
        findings.append("dependency cycle: " + " -> ".join(cycle + (cycle[0],)))
    return graph


def check_engines(by_name, graph, findings):
    forbidden = set(WIDGET_MODULES.values())
    for name, lib in sorted(by_name.items()):
        if lib.widgets:
            continue
        paths = reachable_paths(name, graph)
        for dep, line in lib.deps:
            if dep in forbidden:
                findings.append(f"{lib.cmake_file}:{line}: engine {name} depends on {dep}")
            elif dep in by_name and by_name[dep].widgets:
                findings.append(f"{lib.cmake_file}:{line}: engine {name} depends on "
                                f"WIDGETS library {dep}")
        direct = set(d for d, _ in lib.deps)
        for other in sorted(set(paths) - {name} - direct, key=lambda o: (len(paths[o]), o)):
            path = " -> ".join(paths[other])
            if by_name[other].widgets:
                findings.append(f"{lib.cmake_file}:{lib.line}: engine {name} depends on "
                                f"WIDGETS library {other} through {path}")
        for module in sorted(forbidden - direct):
            holders = [o for o in paths if o != name and
                       any(d == module for d, _ in by_name[o].deps)]
            if holders:
                nearest = min(holders, key=lambda o: (len(paths[o]), o))
                findings.append(f"{lib.cmake_file}:{lib.line}: engine {name} depends on {module} "
                                f"through {' -> '.join(paths[nearest])}")
        for dep, line in lib.test_deps:
            if dep in forbidden:
                findings.append(f"{lib.cmake_file}:{line}: the tests of engine {name} depend on {dep}")
            elif dep in by_name and by_name[dep].widgets:
                findings.append(f"{lib.cmake_file}:{line}: the tests of engine {name} depend on "
                                f"WIDGETS library {dep}")


def check_link_multiplicity(root, findings):
    files = [os.path.join(root, "CMakeLists.txt")]
    for top, wanted in (("cmake", None), ("src", "CMakeLists.txt")):
        for folder, names in walk(os.path.join(root, top)):
            files.extend(os.path.join(folder, f) for f in names if wanted in (None, f)
                         or (top == "src" and f.endswith(".cmake")))
    for path in files:
        if not os.path.isfile(path):
            continue
        for number, line in enumerate(read_text(path).split("\n"), 1):
            if "LINK_INTERFACE_MULTIPLICITY" in line:
                findings.append(f"{rel(root, path)}:{number}: sets LINK_INTERFACE_MULTIPLICITY, "
                                f"which lets static libraries depend on each other in a cycle")


def summary(by_name, graph):
    layer = layers(graph)
    width = max(len(n) for n in by_name)
    lines = [f"layer  {'library'.ljust(width)}  kind     depends on"]
    for name in sorted(by_name, key=lambda n: (layer[n], n)):
        lib = by_name[name]
        lines.append(f"{layer[name]:>5}  {name.ljust(width)}  {lib.kind():<7}  "
                     f"{' '.join(lib.kv_deps()) or '-'}")
    return lines


def check(root):
    """Returns (findings, summary lines)."""
    root = os.path.abspath(root)
    findings = []
    if not os.path.isdir(os.path.join(root, "src")):
        return [f"{root}: has no src/ folder"], []
    by_name, by_folder = read_libraries(root, findings)
    if not by_name:
        findings.append("src: no CMakeLists.txt calls kv_add_library")
        return findings, []
    graph = check_graph(by_name, findings)
    check_engines(by_name, graph, findings)
    check_link_multiplicity(root, findings)
    check_sources(root, by_name, by_folder, graph, findings)
    if findings:
        return findings, []
    return [], summary(by_name, graph)


def main(argv):
    if len(argv) > 2 or (len(argv) == 2 and argv[1] in ("-h", "--help")):
        print(__doc__.strip())
        return 0 if len(argv) == 2 else 2
    root = argv[1] if len(argv) == 2 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    findings, lines = check(root)
    if findings:
        for finding in findings:
            print(finding)
        print(f"layering: {len(findings)} finding{'s' if len(findings) != 1 else ''}")
        return 1
    for line in lines:
        print(line)
    print(f"layering: {len(lines) - 1} libraries, no cycle, no stray include")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
