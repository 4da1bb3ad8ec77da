// The XML parser on any bytes: from text in memory and from a file through
// buffers of the usual and of the smallest size. A document it accepts is
// copied and written out again, and what is written must read back to the
// same tree when its names are ones the writer can express.

#include "FuzzSupport.h"

#include "utils/XMLDocument.h"
#include "utils/XMLElement.h"
#include "utils/XMLParser.h"

#include <QByteArray>
#include <QString>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

// Element and attribute names that survive a write: the writer puts them
// out verbatim, so a name holding markup characters read from a damaged
// file cannot come back the same.
bool plainName(const std::string& name)
{
    if (name.empty())
        return false;
    for (unsigned char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                        c == '-' || c == '.' || c == ':' || c >= 0x80;
        if (!ok)
            return false;
    }
    return true;
}

bool plainTree(const XMLElement& element)
{
    if (!plainName(element.getName()))
        return false;
    for (const auto& [name, value] : element.getAttributes())
        if (!plainName(name))
            return false;
    for (int i = 0; i < element.getNumChildren(); ++i)
        if (!plainTree(*element.getChild(i)))
            return false;
    return true;
}

// Text values lose leading white space on reading (indentation); that much
// of a difference is the format's, not a fault.
std::string withoutLeadingBlanks(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t\r\n");
    return first == std::string::npos ? std::string() : text.substr(first);
}

bool sameTree(const XMLElement& a, const XMLElement& b)
{
    if (a.getName() != b.getName() || a.getAttributes() != b.getAttributes() ||
        withoutLeadingBlanks(a.getValue()) != withoutLeadingBlanks(b.getValue()) ||
        a.getNumChildren() != b.getNumChildren())
        return false;
    for (int i = 0; i < a.getNumChildren(); ++i)
        if (!sameTree(*a.getChild(i), *b.getChild(i)))
            return false;
    return true;
}

std::string written(const XMLElement& root)
{
    char* bytes = nullptr;
    size_t size = 0;
    FILE* out = open_memstream(&bytes, &size);
    if (!out)
        return std::string();
    if (!XMLDocument::writeDocument(out, &root))
        kvfuzz::fail("writing a parsed document to memory failed");
    std::fclose(out);
    std::string text(bytes, size);
    std::free(bytes);
    return text;
}

XMLElement* parseBytes(XMLParser& parser, const std::string& bytes, int bufferSize)
{
    if (bytes.empty())
        return parser.parseString("");
    FILE* file = fmemopen(const_cast<char*>(bytes.data()), bytes.size(), "rb");
    if (!file)
        return nullptr;
    XMLElement* root = parser.parse(file, bufferSize);
    std::fclose(file);
    return root;
}

void checkDocument(const XMLElement& root)
{
    // Copies, searches and the writer walk the whole tree.
    const XMLElement copy(root);
    if (!sameTree(root, copy))
        kvfuzz::fail("a copied element differs from its source");
    (void)root.findChild("name", 8);

    const std::string text = written(root);
    XMLParser parser;
    std::unique_ptr<XMLElement> again(parseBytes(parser, text, 2048));
    if (!plainTree(root))
        return;
    if (!again)
        kvfuzz::fail("a written document does not read back");
    if (!sameTree(root, *again))
        kvfuzz::fail("a written document reads back different");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kvfuzz::setUp();
    const std::string bytes = kvfuzz::text(data, size);

    XMLParser parser;
    std::unique_ptr<XMLElement> fromText(parser.parseString(bytes.c_str()));
    if (fromText)
        checkDocument(*fromText);

    // The file reader refills its buffer at any point of the text; the
    // smallest buffer makes every construct straddle a refill.
    for (int bufferSize : {2048, 1}) {
        FILE* file = bytes.empty() ? nullptr : fmemopen(const_cast<char*>(bytes.data()), bytes.size(), "rb");
        if (!file)
            continue;
        // Documents that follow one another in a file are read one by one.
        for (int document = 0; document < 3; ++document) {
            std::unique_ptr<XMLElement> root(parser.parse(file, bufferSize));
            if (!root)
                break;
            if (document == 0 && bufferSize == 2048)
                checkDocument(*root);
        }
        std::fclose(file);
    }

    XMLElement* fromBytes = nullptr;
    QString error;
    if (xmlFromByteArray(QByteArray(bytes.data(), qsizetype(bytes.size())), fromBytes, error))
        delete fromBytes;
    return 0;
}
