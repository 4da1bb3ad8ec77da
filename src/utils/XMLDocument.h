#pragma once

#include <cstdio>
#include <string>

#include <QByteArray>
#include <QString>

class XMLElement;

// A document of the program's XML model: the declaration and one root element
// that the document owns.
class XMLDocument
{
public:
    XMLDocument();
    virtual ~XMLDocument();

    XMLDocument(const XMLDocument&) = delete;
    XMLDocument& operator=(const XMLDocument&) = delete;

    // Deletes the previous root, then takes ownership of the new one.
    void setRootElement(XMLElement* root);
    XMLElement* getRootElement() const { return root_; }

    // The declaration, then the root at indent 0 (the declaration only when
    // there is no root).
    bool write(FILE* file) const;

    // Saves through a FileReplacement (a fresh temporary beside the file,
    // synced, then renamed over it; a link is written through). When the
    // existing file already holds exactly these bytes it is left untouched,
    // time stamp included. On failure (logged) the old file stays as it was
    // and no temporary is left behind.
    bool writeFile(const std::string& path) const;

    // The declaration followed by the element as the root, for writers that
    // do not own the element.
    static bool writeDocument(FILE* file, const XMLElement* root);

    // Lower-case hexadecimal MD5 of the file's bytes; empty when the file
    // cannot be read.
    static std::string fileDigest(const std::string& path);

private:
    XMLElement* root_ = nullptr;
};

// The bytes of a document whose root is the element (XML stored in a
// database field or handed to scripts). False with an error text on failure.
bool xmlToByteArray(const XMLElement& element, QByteArray& out, QString& error);

// Parses the bytes (as NUL-terminated text). On success `out` is the new root,
// owned by the caller; on failure `out` is null, `error` is
// "Failed to parse byte array" and the result is false.
bool xmlFromByteArray(const QByteArray& data, XMLElement*& out, QString& error);
