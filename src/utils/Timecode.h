#pragma once

#include <string>

class XMLElement;

// A frame label: a frame count since 00:00:00:00 and the rate it is counted
// in. The rates 29.97, 23.98 and 59.94 are kept as their nominal integer rate
// (30, 24, 60) with the integer-rate flag cleared. At 29.97 the labels are
// drop-frame (";00" and ";01" skipped at the start of every minute that is not
// a multiple of ten); at 23.98 and 59.94 frame numbers are turned into real
// clock time.
//
// The default timecode has no frame (frame number 0xFFFFFFFF) and no rate;
// callers treat a timecode as present when getFps() > 0 and the frame number
// is not 0xFFFFFFFF.
class Timecode
{
public:
    // No timecode: frame 0xFFFFFFFF, rate 0, integer rate.
    Timecode();
    // Stores the three values unchanged; a zero rate is reported as a failed
    // check.
    Timecode(unsigned frame, unsigned fps, int integerRate);
    // The rate is rounded to the nearest integer; rates within 0.005 of 29.97,
    // 23.98 or 59.94 clear the integer-rate flag.
    Timecode(unsigned frame, float fps);
    // As above, then setFromString(text); an invalid text leaves no frame.
    Timecode(const std::string& text, float fps);

    bool operator==(const Timecode& other) const;
    bool operator!=(const Timecode& other) const;

    // Step by one frame (unsigned wrap-around); return the old value.
    Timecode operator++(int);
    Timecode operator--(int);

    unsigned getFrameNumber() const { return frameNumber_; }
    void setFrameNumber(unsigned frame) { frameNumber_ = frame; }
    // The nominal integer rate (30 also for 29.97).
    unsigned getFps() const { return fps_; }
    // 1 when the rate is exactly getFps(), 0 when it is getFps() x 1000/1001.
    int getIntegerRate() const { return integerRate_; }

    // The effective rate: 29.97, 23.98 or 59.94 for 30, 24 or 60 with the
    // flag cleared, otherwise getFps().
    float getFrameRate() const;
    // The real rate a timecode base counts at: 30, 24 and 60 with drop-frame
    // labels run at 29.97, 23.98 and 59.94.
    static float effectiveRate(int fps, bool dropFrame);
    // Sets rate and flag as the float constructor does; keeps the frame.
    void setFrameRate(float fps);

    // ':' with the integer-rate flag set, ';' with it cleared.
    char getSeparator() const;

    void getHMSF(unsigned short& hours, unsigned short& minutes, unsigned short& seconds,
                 unsigned short& frames) const;
    // Sets the frame number from a label at this rate. At 23.98 and 59.94 the
    // label is read at the nominal rate, so this is not the inverse of
    // getHMSF there.
    void setHMSF(unsigned short hours, unsigned short minutes, unsigned short seconds,
                 unsigned short frames);

    // "HH:MM:SS:FF" (";" separators with the flag cleared); hours above 99
    // take more digits.
    std::string toString() const;
    // Sets the frame from a text that isValid() accepts; otherwise nothing
    // changes.
    void setFromString(const std::string& text);

    // The form of a label, whatever the rate: 11 characters, separators ':'
    // or ';' (all three equal) at 2, 5 and 8, digits elsewhere, minutes and
    // seconds at most 59.
    static bool isValidText(const std::string& text);
    // isValidText plus the rules of this timecode's rate: ';' only at 29.97,
    // frames below the rate, no skipped drop-frame labels.
    bool isValid(const std::string& text) const;

    // The timecode of frameA of a numbered sequence, worked out from the
    // labels stored with two of its files. The default timecode when the
    // labels do not give a rate between 1 and 60.
    static Timecode fromFrameTimecodes(unsigned frameA, const std::string& textA, unsigned frameB,
                                       const std::string& textB);
    // The rate (at frame 0) of an edit event whose source span a..b and
    // record span c..d cover the same number of frames.
    static Timecode fromEditTimecodes(const std::string& a, const std::string& b, const std::string& c,
                                      const std::string& d);

    // A new "timecode" element owned by the caller.
    XMLElement* getXML() const;
    // Reads a "timecode" element: missing or unreadable numbers read as 0, a
    // missing "dropFrame" (or "false") sets the integer-rate flag. Returns
    // false, with nothing changed, for an element of another name.
    bool setXML(const XMLElement& element);

private:
    unsigned frameNumber_;
    unsigned fps_;
    int integerRate_;
};
