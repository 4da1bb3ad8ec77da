#pragma once

#include <map>
#include <string>

// Header metadata of an image file: key text to value text, unique keys kept
// in byte-wise order. Formats, clips and exporters exchange headers only in
// this form. A plain ordered map with a lookup that does not insert.
class MetadataMap : public std::map<std::string, std::string>
{
public:
    using std::map<std::string, std::string>::map;

    bool has(const std::string& key) const { return find(key) != end(); }

    // The value of key, empty when the key is absent.
    std::string value(const std::string& key) const
    {
        const auto it = find(key);
        return it == end() ? std::string() : it->second;
    }
};
