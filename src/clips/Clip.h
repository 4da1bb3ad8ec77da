#pragma once

#include "utils/EdgeCode.h"
#include "utils/Timecode.h"
#include "utils/UniqueLabel.h"

#include <cstdint>
#include <string>

class XMLElement;

// What every clip has, whatever its pixels come from: its identity, a display
// name, an inclusive frame range with what happens before and after it, the
// frame rate with its drop-frame flag, the timecode and film edge code of the
// first frame, and the media handles. It writes and reads the common part of
// the "clip" element; each kind adds its own children to the same element.
//
// The identity is the UniqueLabel base: a kind joins by deriving from Clip in
// place of UniqueLabel (RasterClip : public Clip, public TrackClip), so that
// one id serves the clip, its tracks and its metadata; a kind must not carry a
// second UniqueLabel. Kinds that copy themselves call Clip's copy constructor,
// which keeps the id and registers the copy.
//
// Every clip is listed in the ClipRegistry from construction to destruction.
// A clip has no lock of its own: one thread at a time uses it.
class Clip : public UniqueLabel
{
public:
    // Behaviour before the first and after the last frame; the base only
    // stores and persists it.
    enum Mode : int32_t
    {
        OFF_ = 0,
        HOLD_ = 1,
        REPEAT_ = 2,
        BOUNCE_ = 3
    };

    // The project's default frame rate as a timecode rate, which new clips
    // take. The project store sits above the clip model and installs it while
    // a project is open; without one, clips start at 24 frames per second.
    using DefaultFrameRateSource = Timecode (*)();
    static void setDefaultFrameRateSource(DefaultFrameRateSource source);
    static DefaultFrameRateSource defaultFrameRateSource();

    // An empty range [0, -1], no timecode, a cleared edge code, no media
    // handles. An empty name becomes "<no name>".
    explicit Clip(const std::string& name = std::string());
    // Keeps the id: the copy is the same clip to everyone who keys by id.
    Clip(const Clip& other);
    // Takes the other's id and every member; the registry entry stays.
    Clip& operator=(const Clip& other);
    ~Clip() override;

    // Reads the common children; absent or unreadable ones leave their value
    // (see the source for the few that reset). The base never fails.
    virtual bool buildFromXML(const XMLElement& element);
    // Takes the other clip's id, leaving it with the nil id, and its members.
    virtual bool takeOver(Clip& other);
    // A copy of the same kind, owned by the caller.
    virtual Clip* clone() const;
    // The word of the clip's class, as written in the "type" attribute.
    virtual const std::string& typeName() const;
    // True exactly for a clip whose own class is Clip.
    static bool isType(const Clip* clip);

    virtual int numFrames() const;
    virtual void getFrameRange(int& start, int& end) const;
    // A new start moves a valid timecode and edge code with it, so they keep
    // describing the same material.
    virtual void setFrameRange(int start, int end);
    virtual void setMediaHandles(int in, int out);
    virtual void getMediaHandles(int& in, int& out) const;
    virtual void setMediaHandlesActive(bool active);
    virtual bool mediaHandlesActive() const;
    // The frame shown at a position on the clip's time axis (rounded down).
    virtual int frameAt(float position) const;
    virtual bool frameValid(int frame) const;
    // Grows the range just enough to hold the frame.
    virtual void extendFrameRange(int frame);

    virtual void setStartMode(Mode mode);
    virtual Mode startMode() const;
    virtual void setEndMode(Mode mode);
    virtual Mode endMode() const;

    // A rate that is not a positive finite number is refused (reported as a
    // failed check) and changes nothing.
    virtual void setFrameRate(float rate);
    virtual float frameRate() const;
    virtual void setDropFrame(bool dropFrame);
    virtual bool dropFrame() const;
    // A valid timecode also sets the frame rate and drop-frame flag.
    virtual void setTimecode(const Timecode& timecode);
    virtual Timecode timecode() const;
    // The timecode of a frame: counted on from the stored timecode, else the
    // frame number at the clip's rate. fromMedia asks the frame's file; the
    // base has none and answers an invalid timecode.
    virtual Timecode timecodeAt(int frame, bool fromMedia) const;
    virtual void setEdgecode(const EdgeCode& edgecode);
    virtual EdgeCode edgecode() const;
    virtual EdgeCode edgecodeAt(int frame, bool fromMedia) const;

    virtual std::string name() const;
    virtual void setName(const std::string& name);
    // Whether the clip is, or draws frames from, the clip with that id.
    virtual bool usesClip(const UniqueId& id) const;
    // A new "clip" element with the common children, owned by the caller.
    virtual XMLElement* getXML() const;
    virtual bool allLayersMarked() const;

    // Whether the kind refuses to reserve, remove or write frames.
    bool readOnly() const { return readOnly_; }

    static bool timecodeValid(const Timecode& timecode);
    static bool edgecodeValid(const EdgeCode& edgecode);
    // The word stored for a mode ("off" for anything unknown), and the mode
    // of a word (false for a word that names none).
    static const char* modeWord(int mode);
    static bool modeFromWord(const std::string& word, Mode& mode);

protected:
    std::string name_;
    int32_t startFrame_ = 0;
    int32_t endFrame_ = -1;
    Mode startMode_ = OFF_;
    Mode endMode_ = OFF_;
    float frameRate_ = 24.0f;
    bool dropFrame_ = false;
    Timecode timecode_;
    EdgeCode edgecode_;
    int32_t inMediaHandle_ = -1;
    int32_t outMediaHandle_ = -1;
    bool mediaHandlesActive_ = false;
    bool readOnly_ = false;

private:
    void copyMembers(const Clip& other);
    void readFrameRate(const std::string& text);
};
