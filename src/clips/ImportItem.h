#pragma once

#include "utils/UniqueId.h"

#include <cstdint>
#include <memory>
#include <string>

class RasterClip;
class XMLElement;

// One row of the import queue: the clip to import (file sequence, movie or
// sound) with the settings of its import: frame range, the name and scene it
// gets, where its frames go, and the progress the import panel reports.
//
// Copies share the clip: the list stores copies of the items it is given, and
// the clip lives as long as any copy holds it, so replacing or dropping the
// clip of one copy never frees it under another.
class ImportItem
{
public:
    enum Destination : int32_t
    {
        VAULT_ = 0,
        EXTERNAL_ = 1
    };

    // Defaults with a fresh id.
    ImportItem();
    ImportItem(const ImportItem& other) = default;
    ImportItem& operator=(const ImportItem& other) = default;
    virtual ~ImportItem();

    const UniqueId& id() const { return id_; }
    const UniqueId& importId() const { return importId_; }
    void setImportId(const UniqueId& id) { importId_ = id; }

    RasterClip* clip() const { return clip_.get(); }
    // Stores a clone of the clip (the caller keeps its own) and takes frame
    // range and name from it; null drops the item's clip.
    void setClip(const RasterClip* clip);
    // Lets go of the item's clip.
    void releaseClip();

    float frameRate() const { return frameRate_; }
    void setFrameRate(float rate) { frameRate_ = rate; }
    int in() const { return in_; }
    int out() const { return out_; }
    void setFrameRange(int in, int out);
    const std::string& name() const { return name_; }
    // Renames the clip too.
    void setName(const std::string& name);
    const std::string& scene() const { return scene_; }
    // An empty scene is the "Default" scene.
    void setScene(const std::string& scene);
    const std::string& tapeName() const { return tapeName_; }
    void setTapeName(const std::string& name) { tapeName_ = name; }
    int destination() const { return destination_; }
    void setExternalDestination(int destination);
    const std::string& importStatus() const { return importStatus_; }
    void setImportStatus(const std::string& status) { importStatus_ = status; }
    void getImportProgress(int& current, int& first, int& last) const;
    void setImportProgress(int current, int first, int last);

    // A new "importItem" element, owned by the caller. Id, import id, status
    // and progress are not written.
    XMLElement* getXML() const;
    // False, with nothing changed, for an element of another name.
    bool setXML(const XMLElement& element);

    // The base name of a file, movie or sound clip's file; empty (and a
    // failed check naming the caller) for other kinds.
    static std::string clipBaseName(const RasterClip& clip, const char* caller);
    // Reads a decimal integer as "%d" does (leading blanks, a sign, digits,
    // the rest ignored); false, with value unchanged, when the text does not
    // begin with a number or the number does not fit.
    static bool readDecimal(const std::string& text, int& value);

private:
    UniqueId id_;
    UniqueId importId_;
    std::shared_ptr<RasterClip> clip_;
    float frameRate_ = 0.0f;
    int32_t in_ = 0;
    int32_t out_ = 0;
    std::string name_;
    std::string scene_ = "Default";
    std::string tapeName_;
    int32_t destination_ = VAULT_;
    std::string importStatus_;
    int32_t progressCurrent_ = 0;
    int32_t progressFirst_ = 0;
    int32_t progressLast_ = -1;
};
