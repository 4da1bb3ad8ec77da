#pragma once

#include <cstdio>
#include <map>
#include <string>
#include <vector>

// One element of the program's XML model: a name, a text value, attributes
// kept in byte-wise order of their names (the order they are written in) and
// an ordered list of children that the element owns. Strings are byte strings
// and are never re-encoded.
class XMLElement
{
public:
    using AttributeMap = std::map<std::string, std::string>;

    explicit XMLElement(const std::string& name);
    XMLElement(const std::string& name, const std::string& value);
    // Deep copies: every child of the source is copied into a new element.
    XMLElement(const XMLElement& other);
    XMLElement& operator=(const XMLElement& other);
    // Deletes the children, last child first.
    virtual ~XMLElement();

    // Whether the text can be an element name as written: a letter or "_"
    // first, then letters, digits, "_", "-" and ".". Names from outside the
    // program (file header keys) are checked before they become elements.
    static bool isValidName(const std::string& name);

    const std::string& getName() const { return name_; }
    const std::string& getValue() const { return value_; }
    void setValue(const std::string& value) { value_ = value; }

    bool hasAttribute(const std::string& name) const;
    // The value, or an empty string when the attribute is absent.
    std::string getAttribute(const std::string& name) const;
    // Inserts or overwrites.
    void setAttribute(const std::string& name, const std::string& value);
    const AttributeMap& getAttributes() const { return attributes_; }

    int getNumChildren() const { return static_cast<int>(children_.size()); }
    // The index must lie in 0 .. getNumChildren() - 1; outside it the check
    // fails and null is returned.
    XMLElement* getChild(int index) const;
    // Appends and takes ownership; null is ignored.
    void addChild(XMLElement* child);
    // Removes the first entry equal to the pointer without deleting it
    // (ownership passes back to the caller); false when it is not a child.
    bool removeChild(XMLElement* child);
    // Depth-first, pre-order: each child is compared before its own children
    // (searched while depth > 0, with depth - 1) and before the next sibling.
    // Depth 0 searches the direct children only.
    XMLElement* findChild(const std::string& name, int depth = 0) const;

    // Writes the element and its subtree at the given indentation (blanks).
    // False as soon as a write fails; the file is then incomplete.
    bool writeXML(FILE* file, int indent) const;

private:
    bool writeXML(FILE* file, int indent, bool indentFirstLine) const;
    void deleteChildren();

    std::string name_;
    std::string value_;
    AttributeMap attributes_;
    std::vector<XMLElement*> children_;
};
