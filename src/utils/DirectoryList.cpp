#include "utils/DirectoryList.h"

#include "utils/XMLElement.h"

DirectoryList directoryList;

DirectoryList::DirectoryList() = default;

DirectoryList::~DirectoryList() = default;

std::string DirectoryList::getDirectory(const std::string& key) const
{
    auto it = directories_.find(key);
    return it == directories_.end() ? std::string() : it->second;
}

void DirectoryList::setDirectory(const std::string& key, const std::string& folder)
{
    directories_[key] = folder;
}

XMLElement* DirectoryList::getXML() const
{
    if (directories_.empty())
        return nullptr;
    XMLElement* element = new XMLElement("directoryList");
    for (const auto& [key, folder] : directories_)
        element->addChild(new XMLElement(key, folder));
    return element;
}

bool DirectoryList::setXML(const XMLElement& element)
{
    directories_.clear();
    if (element.getName() != "directoryList")
        return false;
    for (int i = 0; i < element.getNumChildren(); ++i) {
        const XMLElement* child = element.getChild(i);
        directories_[child->getName()] = child->getValue();
    }
    return true;
}
