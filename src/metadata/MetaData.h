#pragma once

#include <string>

// One metadata layer of a clip: a typed block of data that travels with the
// clip (grain presets, tracking hints, ...). A clip holds at most one layer
// of each type and finds it by its type name.
class MetaData
{
public:
    MetaData();
    MetaData(const MetaData& other) = default;
    MetaData& operator=(const MetaData& other) = default;
    virtual ~MetaData();

    // The name the clip's layer lookup uses, e.g. "GrainPreset".
    virtual std::string getTypeName() const = 0;

    // A layer equal to this one with the same id, owned by the caller; with
    // newDataFiles a kind with side files gives the copy its own. Kinds that
    // cannot be copied yet answer null, and a copied clip goes without them.
    virtual MetaData* copy(bool newDataFiles) const;

    // Set when the layer's content changed since it was last stored, so the
    // owner knows the clip needs saving.
    bool isChanged() const { return changed_; }
    void setChanged(bool changed) { changed_ = changed; }

private:
    bool changed_ = false;
};
