#pragma once

#include "qkv/QkvComboBox.h"
#include "utils/UniqueId.h"

class GrainParams;
class GrainPresetMetaData;
class RasterClip;

// The drop-down from which the grain, paint and clean-up editors pick a
// film-grain or noise preset of their clip. Entry 0 is a heading that stands
// for no preset; each further entry is a preset of the clip's grain-preset
// layer, carrying its identifier as text in the user-role data and a badge:
// G for grain, N for noise, red when the preset has no file in the user's
// preset folder.
//
// The box keeps no link to the clip: each call looks the layer up again.
class QkvGrainPresetComboBox : public QkvComboBox
{
    Q_OBJECT

public:
    // Bits of the mode: which presets are listed.
    enum { NOISE_PRESETS = 1, GRAIN_PRESETS = 2 };

    QkvGrainPresetComboBox(int mode, QWidget* parent = nullptr);
    ~QkvGrainPresetComboBox() override;

    int mode() const { return mode_; }

    // Refills the entries from the clip's presets (after importing the
    // user's preset folder into the layer) and selects the entry whose
    // preset has the same settings as `current`, else the heading. The
    // entries are left alone when they already list exactly the layer's
    // presets.
    void build(RasterClip* clip, const GrainParams* current);

    // The preset identifier of an entry; nil for the heading and for an
    // index out of range.
    UniqueId getId(int index) const;

    // The first entry whose preset has the same settings as `params`, or -1.
    int getItem(RasterClip* clip, const GrainParams* params) const;

    // The heading text of a mode.
    static QString headingText(int mode);

private:
    static GrainPresetMetaData* presetLayer(RasterClip* clip);
    // Whether the mode lists presets of this kind.
    bool isListed(const GrainParams& preset) const;

    int mode_;
};
