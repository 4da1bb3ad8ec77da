#include "utils/XMLElement.h"

#include <algorithm>

#include "utils/KvAssert.h"

namespace {

bool isSpecial(char c)
{
    return c == '<' || c == '>' || c == '&' || c == '\'' || c == '"';
}

size_t countSpecial(const std::string& text)
{
    return static_cast<size_t>(std::count_if(text.begin(), text.end(), isSpecial));
}

void appendEscaped(std::string& out, const std::string& text)
{
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '\'': out += "&apos;"; break;
        case '"': out += "&quot;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        default: out += c; break;
        }
    }
}

// A CDATA section cannot hold "]]>": such a value is split over consecutive
// sections ("]]" ends one, ">" starts the next), which the parser joins again.
void appendCData(std::string& out, const std::string& text)
{
    out += "<![CDATA[";
    size_t start = 0;
    for (size_t pos = text.find("]]>"); pos != std::string::npos; pos = text.find("]]>", start)) {
        out.append(text, start, pos + 2 - start);
        out += "]]><![CDATA[";
        start = pos + 2;
    }
    out.append(text, start, std::string::npos);
    out += "]]>";
}

bool put(FILE* file, const std::string& piece)
{
    if (piece.empty())
        return true;
    return std::fwrite(piece.data(), 1, piece.size(), file) == piece.size();
}

} // namespace

XMLElement::XMLElement(const std::string& name)
    : name_(name)
{
}

XMLElement::XMLElement(const std::string& name, const std::string& value)
    : name_(name), value_(value)
{
}

XMLElement::XMLElement(const XMLElement& other)
    : name_(other.name_), value_(other.value_), attributes_(other.attributes_)
{
    children_.reserve(other.children_.size());
    for (const XMLElement* child : other.children_)
        children_.push_back(new XMLElement(*child));
}

XMLElement& XMLElement::operator=(const XMLElement& other)
{
    if (this == &other)
        return *this;
    // Copy first: the source may lie inside this element's own subtree.
    std::vector<XMLElement*> copies;
    copies.reserve(other.children_.size());
    for (const XMLElement* child : other.children_)
        copies.push_back(new XMLElement(*child));
    std::string name = other.name_;
    std::string value = other.value_;
    AttributeMap attributes = other.attributes_;

    deleteChildren();
    name_ = std::move(name);
    value_ = std::move(value);
    attributes_ = std::move(attributes);
    children_ = std::move(copies);
    return *this;
}

XMLElement::~XMLElement()
{
    deleteChildren();
}

void XMLElement::deleteChildren()
{
    while (!children_.empty()) {
        XMLElement* child = children_.back();
        children_.pop_back();
        delete child;
    }
}

bool XMLElement::hasAttribute(const std::string& name) const
{
    return attributes_.find(name) != attributes_.end();
}

std::string XMLElement::getAttribute(const std::string& name) const
{
    auto it = attributes_.find(name);
    return it == attributes_.end() ? std::string() : it->second;
}

void XMLElement::setAttribute(const std::string& name, const std::string& value)
{
    attributes_[name] = value;
}

XMLElement* XMLElement::getChild(int index) const
{
    KV_ASSERT(index >= 0 && index < getNumChildren());
    if (index < 0 || index >= getNumChildren())
        return nullptr;
    return children_[static_cast<size_t>(index)];
}

void XMLElement::addChild(XMLElement* child)
{
    if (child)
        children_.push_back(child);
}

bool XMLElement::removeChild(XMLElement* child)
{
    auto it = std::find(children_.begin(), children_.end(), child);
    if (it == children_.end())
        return false;
    children_.erase(it);
    return true;
}

XMLElement* XMLElement::findChild(const std::string& name, int depth) const
{
    for (XMLElement* child : children_) {
        if (child->name_ == name)
            return child;
        if (depth > 0) {
            if (XMLElement* found = child->findChild(name, depth - 1))
                return found;
        }
    }
    return nullptr;
}

bool XMLElement::writeXML(FILE* file, int indent) const
{
    return writeXML(file, indent, true);
}

bool XMLElement::writeXML(FILE* file, int indent, bool indentFirstLine) const
{
    if (!file)
        return false;
    const size_t blanks = indent > 0 ? static_cast<size_t>(indent) : 0;

    std::string piece;
    if (indentFirstLine)
        piece.assign(blanks, ' ');
    piece += '<';
    piece += name_;
    for (const auto& [name, value] : attributes_) {
        piece += ' ';
        piece += name;
        piece += "=\"";
        appendEscaped(piece, value);
        piece += '"';
    }

    if (children_.empty() && value_.empty()) {
        piece += "/>\n";
        return put(file, piece);
    }
    piece += '>';

    // Inline text runs on into whatever follows it, so when children follow,
    // the first child starts right after the text: indenting it would add the
    // blanks to the text read back, and every save would grow the value.
    bool firstChildInline = false;
    if (value_.empty()) {
        piece += '\n';
    } else if (countSpecial(value_) <= 5) {
        appendEscaped(piece, value_);
        firstChildInline = true;
    } else {
        piece += '\n';
        piece.append(blanks + 4, ' ');
        appendCData(piece, value_);
        piece += '\n';
    }
    if (!put(file, piece))
        return false;

    for (size_t i = 0; i < children_.size(); ++i) {
        if (!children_[i]->writeXML(file, indent + 4, !(i == 0 && firstChildInline)))
            return false;
    }

    piece.clear();
    if (!children_.empty())
        piece.assign(blanks, ' ');
    piece += "</";
    piece += name_;
    piece += ">\n";
    return put(file, piece);
}

bool XMLElement::isValidName(const std::string& name)
{
    auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
    if (name.empty() || !letter(name[0]))
        return false;
    for (const char c : name) {
        if (!(letter(c) || (c >= '0' && c <= '9') || c == '-' || c == '.'))
            return false;
    }
    return true;
}
