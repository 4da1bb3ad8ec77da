#pragma once

// Reads XML the program wrote with readers that share no code with it:
// xmllint for well-formedness and Python's xml.etree for the tree.

#include "utils/XMLDocument.h"
#include "utils/XMLElement.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QString>
#include <QStringList>

#include <unistd.h>

#include <cstdio>
#include <string>

namespace IndependentXmlReader {

// Writes the element as a document into the test's temporary folder (the
// name prefixed with the process id, so runs side by side do not meet); the
// file's path, empty when it could not be written.
inline std::string writeTemporary(const XMLElement& root, const std::string& name)
{
    const std::string path = ::testing::TempDir() + std::to_string(::getpid()) + "-" + name;
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return {};
    const bool ok = XMLDocument::writeDocument(file, &root);
    return std::fclose(file) == 0 && ok ? path : std::string();
}

struct Output
{
    bool ran = false;
    int exitCode = -1;
    std::string out;
    std::string err;
};

inline Output run(const QString& program, const QStringList& arguments)
{
    Output result;
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted(10000))
        return result;
    result.ran = process.waitForFinished(60000);
    result.exitCode = process.exitCode();
    result.out = process.readAllStandardOutput().toStdString();
    result.err = process.readAllStandardError().toStdString();
    return result;
}

// xmllint's verdict on the file: empty when it is well-formed, else its
// messages.
inline std::string xmllintErrors(const std::string& path)
{
    const Output out = run(QStringLiteral("xmllint"), {QStringLiteral("--noout"), QString::fromStdString(path)});
    if (!out.ran)
        return "xmllint did not run";
    return out.exitCode == 0 ? std::string() : out.err + "(exit " + std::to_string(out.exitCode) + ")";
}

// The element tree as Python sees it: one line per element, depth-first,
// "  " per level, then the tag, and "=text" when the element has text;
// elements deeper than maxDepth below the root are left out.
inline std::string etreeOutline(const std::string& path, int maxDepth = 100)
{
    static const char* script = R"PY(
import sys
import xml.etree.ElementTree as ET
def walk(element, depth, out):
    text = (element.text or "").strip()
    out.append("  " * depth + element.tag + ("=" + text if text else ""))
    if depth < int(sys.argv[2]):
        for child in element:
            walk(child, depth + 1, out)
out = []
walk(ET.parse(sys.argv[1]).getroot(), 0, out)
sys.stdout.buffer.write(("\n".join(out) + "\n").encode("utf-8"))
)PY";
    const Output out = run(QStringLiteral("python3"),
                           {QStringLiteral("-c"), QString::fromUtf8(script), QString::fromStdString(path),
                            QString::number(maxDepth)});
    if (!out.ran || out.exitCode != 0)
        return "python3 failed: " + out.err;
    return out.out;
}

// Runs a Python script (argv[1] is the path) that writes a document there;
// the path, empty when Python failed.
inline std::string writeWithPython(const char* script, const std::string& name)
{
    const std::string path = ::testing::TempDir() + std::to_string(::getpid()) + "-" + name;
    const Output out = run(QStringLiteral("python3"),
                           {QStringLiteral("-c"), QString::fromUtf8(script), QString::fromStdString(path)});
    if (!out.ran || out.exitCode != 0) {
        ADD_FAILURE() << "python3 failed: " << out.err;
        return {};
    }
    return path;
}

} // namespace IndependentXmlReader
