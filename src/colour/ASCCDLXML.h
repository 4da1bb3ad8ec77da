#pragma once

#include <QModelIndexList>

#include <memory>
#include <string>
#include <vector>

class ASCCDLLUTListModel;
class ColourLUT;

// ASC CDL collection files (".ccc", schema version 1.01): one
// "ColorCorrection" per grade with slope, offset, power and saturation.
class ASCCDLXML
{
public:
    // Writes the selected ASC CDL entries, in selection order, through a
    // temporary file. False, writing nothing, for an empty selection or one
    // without an ASC CDL entry, and when the file cannot be saved.
    static bool exportXML(const std::string& path, const ASCCDLLUTListModel& model,
                          const QModelIndexList& selection);
    // One new ASC CDL LUT per "ColorCorrection" with an "id", in the plain
    // slope/offset/power form, so that a grade taken from a decision list
    // gives the colours every other CDL tool gives; empty when the file
    // cannot be read or is no v1.01 collection.
    static std::vector<std::unique_ptr<ColourLUT>> importXML(const std::string& path);

    // Collection files are a few kilobytes; anything beyond this is refused
    // before it is parsed.
    static constexpr long long MAX_FILE_SIZE = 64LL * 1024 * 1024;
};
