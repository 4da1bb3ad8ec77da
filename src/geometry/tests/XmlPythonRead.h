#pragma once

// An XML record written into a scratch file and read back by Python's
// ElementTree, a reader written apart from ours.

#include "testsupport/ReferencePython.h"
#include "utils/XMLDocument.h"
#include "utils/XMLElement.h"

#include <QString>
#include <QTemporaryDir>

#include <string>

class XmlPythonRead
{
public:
    // Writes root (taken over) as the scratch file; false when the file
    // could not be made or written.
    bool write(XMLElement* root)
    {
        XMLDocument document;
        document.setRootElement(root);
        return dir_.isValid() && document.writeFile(path());
    }

    // Runs the Python code with the file's path as sys.argv[1].
    ReferencePython::Result read(const QString& python, const char* code) const
    {
        return ReferencePython::run(python, {"-c", QString::fromUtf8(code), QString::fromStdString(path())});
    }

private:
    std::string path() const { return dir_.filePath("record.xml").toStdString(); }

    QTemporaryDir dir_;
};
