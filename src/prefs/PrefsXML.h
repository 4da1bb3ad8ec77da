#pragma once

#include <QString>

#include <string>

class XMLElement;

// The number and text forms of the preference files. Every number is written
// and read independently of the user's locale (a German locale must not turn
// "2.500000" into "2,500000"), and reading is strict: a value that is not a
// number of the wanted kind, or does not fit it, is refused, so that the
// caller keeps what it had ("-1" is never read as 4294967295).
//
// The scan functions read like scanf's conversions: leading white space, then
// the number; anything after it is left for the next scan, and the pointer
// moves past the number only on success.
class PrefsXML
{
public:
    PrefsXML() = delete;

    // printf's "%d"/"%u", "%f" (six decimals) and "%g" (six significant
    // digits, shortest form) in the "C" locale.
    static std::string formatInt(long long value);
    static std::string formatFixed(double value);
    static std::string formatGeneral(double value);
    static std::string formatBool(bool value) { return value ? "true" : "false"; }

    // Optional sign, then digits; false on no digits or a value beyond int.
    static bool scanInt(const char*& text, int& value);
    // Optional "+", then digits; a minus sign or a value beyond 32 bits fails.
    static bool scanUInt(const char*& text, unsigned& value);
    // A decimal or exponent form; infinities, NaN and values beyond the
    // float range (for scanFloat) are refused.
    static bool scanDouble(const char*& text, double& value);
    static bool scanFloat(const char*& text, float& value);

    // The same at the start of a whole text, the rest ignored.
    static bool readInt(const std::string& text, int& value);
    static bool readUInt(const std::string& text, unsigned& value);
    static bool readDouble(const std::string& text, double& value);
    static bool readFloat(const std::string& text, float& value);

    // Appends a new child element (tag, text) to the parent.
    static void addChild(XMLElement* parent, const char* tag, const std::string& text);
    static void addChild(XMLElement* parent, const char* tag, const QString& text);
    // The text of the parent's direct child with that tag; false when absent.
    static bool childText(const XMLElement* parent, const char* tag, std::string& text);
};
