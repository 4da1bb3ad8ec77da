#pragma once

#include <string>
#include <vector>

// One film stock of the film emulsion list: the manufacturer and emulsion
// codes that an edge code carries (EdgeCode::filmManufacturer and
// EdgeCode::filmType), the stock's code and its description.
struct EmulsionCode
{
    short manufacturer = 0;
    short emulsion = 0;
    std::string code;
    std::string description; // empty when the file gives none
};

// The program-wide emulsion list, read once on first use from the
// filmEmulsionCodes.xml files of the system, application and user folders
// in that order. At most one entry per (manufacturer, emulsion): a later
// file's entry replaces an earlier one and moves to the end.
const std::vector<EmulsionCode>& getEmulsionCodes();

// The description of the film stock, "????" when the list lacks it.
std::string getEmulsionDescription(short manufacturer, short emulsion);

// Reads an emulsion list from the given files, in order (what
// getEmulsionCodes() does with the three installation paths). Files that do
// not open or parse, other roots, other elements and incomplete entries are
// skipped without a message.
std::vector<EmulsionCode> readEmulsionCodes(const std::vector<std::string>& paths);
