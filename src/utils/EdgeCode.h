#pragma once

#include <string>

class XMLElement;

// The edge code printed on film stock: manufacturer and film type codes, a
// six-digit prefix, a foot count and a perforation offset within the foot,
// with the number of perforations per foot and per frame that frame
// arithmetic needs. All fields 0 is the empty edge code; frame arithmetic is
// meaningful only when footLength and frameLength are both > 0.
class EdgeCode
{
public:
    short filmManufacturer = 0;
    short filmType = 0;
    int prefix = 0;
    short count = 0;
    short perfOffset = 0; // 0 .. footLength - 1
    short footLength = 0; // perforations per foot
    short frameLength = 0; // perforations per frame

    EdgeCode() = default;
    // Reads the 16 digits "MM TT PPPPPP CCCC OO" (the groups may stand
    // together or be separated by blanks); an invalid text gives the empty
    // edge code, lengths included.
    EdgeCode(const std::string& text, short footLength, short frameLength);

    // Blanks aside, exactly 16 decimal digits and nothing else.
    static bool isValidText(const std::string& text);

    // "12 34 567890 0123 45".
    std::string toString() const;

    // The edge code that many frames later or earlier. A code without a foot
    // length cannot be stepped and is returned unchanged.
    EdgeCode operator+(int frames) const;
    EdgeCode operator-(int frames) const;

    bool operator==(const EdgeCode& other) const;
    bool operator!=(const EdgeCode& other) const;

    // The edge code of frame a of a sequence, with the foot and frame lengths
    // worked out from the codes stored with frames a, b and c; the empty edge
    // code when the texts are invalid, belong to different rolls or give no
    // positive lengths.
    static EdgeCode fromFrames(int frameA, const std::string& textA, int frameB, const std::string& textB, int frameC,
                               const std::string& textC);

    // A new "edgecode" element owned by the caller.
    XMLElement* getXML() const;
    // Reads an "edgecode" element; a missing or unreadable field reads as 0.
    // False, with nothing changed, for an element of another name.
    bool setXML(const XMLElement& element);
};
