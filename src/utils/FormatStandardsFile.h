#pragma once

#include <functional>
#include <string>
#include <vector>

class XMLElement;

// The installation data file formatStandards.xml, read by three lists
// (frame rates, pixel aspect ratios, format standards). Each list reads the
// copies in the system, application and user folders in that order and
// takes only its own section; the other two known sections are skipped and
// any other section is an error for every reader.
class FormatStandardsFile
{
public:
    FormatStandardsFile() = delete;

    static constexpr const char* fileName = "formatStandards.xml";

    // The three places the file is looked for: the system, application and
    // user application-data folders.
    static std::vector<std::string> searchPaths();

    // Handles one child element of the wanted section; returns false with
    // error set to stop the reading.
    using EntryReader = std::function<bool(const XMLElement& entry, const std::string& path, std::string& error)>;

    // Reads every copy in 'paths' that opens, in order, handing each child of
    // each section named 'section' to 'readEntry'. Files that do not open
    // are skipped silently. Returns false with 'error' set at the first
    // failure ("Failed to parse ...", "Unknown element ... in ...", or what
    // readEntry reported).
    static bool read(const std::vector<std::string>& paths, const std::string& section, const EntryReader& readEntry,
                     std::string& error);
};
