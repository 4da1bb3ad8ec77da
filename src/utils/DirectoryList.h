#pragma once

#include <map>
#include <string>

class XMLElement;

// The folder each kind of file dialog last used, under a short key such as
// "projectPath" or "lensPath". Start-up reads it from directoryList.xml in
// the user folder and shut-down writes it back; this class owns only the
// XML form. Folder texts are stored unchanged.
class DirectoryList
{
public:
    DirectoryList();
    virtual ~DirectoryList();

    // The folder stored for the key, or an empty text.
    std::string getDirectory(const std::string& key) const;
    // Stores the folder for the key, replacing an older one.
    void setDirectory(const std::string& key, const std::string& folder);

    // Null when nothing is stored; otherwise a new "directoryList" element
    // with one child per key (named by the key, the folder as its text), in
    // key order, owned by the caller.
    XMLElement* getXML() const;
    // Empties the list, then reads every child's text under the child's name
    // (a later child with the same name wins). False when the element is not
    // named "directoryList".
    bool setXML(const XMLElement& element);

private:
    std::map<std::string, std::string> directories_;
};

// The process-wide list that every file dialog uses.
extern DirectoryList directoryList;
