#pragma once

#include <mutex>
#include <string>
#include <vector>

#include <QObject>

#include "utils/Timecode.h"
#include "utils/UniqueId.h"

// The open project. One instance exists for the whole run; the program
// reaches it through currentProject().
//
// Clips can be marked as in use by an owner ("Automation", "Batch",
// "Export", "Timeline", ...); operations that would disturb a held clip ask
// isClipInUse first. The marks are shared with worker threads and guarded
// by their own mutex.
class Project : public QObject
{
    Q_OBJECT

public:
    // One in-use mark: the clip, who holds it and the owner's number.
    struct ClipInUse
    {
        UniqueId id_;
        std::string by_;
        int value_ = 0;
        // Whether the mark was made for every clip of a sequence too.
        int eachSequenceClip_ = 0;
    };

    explicit Project(QObject* parent = nullptr);
    ~Project() override;

    // The single project; null (reported as a failed check) when none
    // exists.
    static Project* currentProject();

    // The rate new clips take, as a timecode rate (30 with the integer-rate
    // flag cleared for 29.97); 24 until set. While the project exists, every
    // new clip asks it through the clip model's default-rate hook. Guarded,
    // since clips are made on worker threads too.
    Timecode getDefaultFrameRate() const;
    void setDefaultFrameRate(const Timecode& rate);
    // The pixel aspect of clips that have no frame description; 1 until
    // set. Clips ask it through the raster clip's hook. A value that is no
    // positive number is refused (reported) and changes nothing.
    float getDefaultPixelAspectRatio() const;
    void setDefaultPixelAspectRatio(float ratio);

    // Whether a project is open and the clip carries no in-use mark: the
    // question the widgets ask before they take a dropped clip.
    static bool isClipFree(const UniqueId& clipId);

    // Whether the clip carries an in-use mark; copies the mark into record
    // (when given) when it does. Marks made for the clips of a sequence are
    // kept under the sequence's own identifier, so eachSequenceClip asks
    // about that identifier as well.
    bool isClipInUse(const UniqueId& clipId, ClipInUse* record = nullptr, bool eachSequenceClip = false) const;
    // Adds (inUse true) or removes the mark of a clip for an owner. Adding
    // fails while the clip is held by anyone; removing fails when the owner
    // holds no mark on it.
    bool setClipInUse(const UniqueId& clipId, bool inUse, const std::string& by, int value, int eachSequenceClip);

signals:
    // Any change of the in-use marks.
    void inUseChanged();

private:
    static Project* currentProject_;
    // The hook the clip model calls while this project is the current one.
    static Timecode currentDefaultFrameRate();
    static float currentDefaultPixelAspect();

    Timecode defaultFrameRate_{0, 24, 1};
    float defaultPixelAspect_ = 1.0f;
    mutable std::mutex defaultsMutex_;

    std::vector<ClipInUse> clipsInUse_;
    mutable std::mutex clipsInUseMutex_;
};
