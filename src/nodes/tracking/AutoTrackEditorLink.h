#pragma once

// What the automatic tracking run needs of the editor that started it. The
// engine has no widgets: the auto-track editor implements this face, tests
// use a recording fake, and a run without one is a background run (frames
// read directly, progress and cancel through the node).
class AutoTrackEditorLink
{
public:
    virtual ~AutoTrackEditorLink();

    // The frame the editor shows; a preview detects there.
    virtual int currentFrame() const = 0;
    // The editor's stop request (its Stop button or Escape), polled after
    // every frame step; the run clears it when it starts. Implementations
    // keep it in an atomic: the button may be pressed from another thread's
    // event loop.
    virtual bool stopRequested() const = 0;
    virtual void clearStopRequest() = 0;
    // A preview appends one point per feature it would create: image
    // coordinates, and the other eye's (0, 0 for a mono node).
    virtual void addPreviewPoint(float x, float y, float otherX, float otherY) = 0;
    // Asks the viewers to show a frame (after each step).
    virtual void gotoFrame(int frame) = 0;
    // Keeps the interface alive between steps: handles pending events for
    // at most the given time.
    virtual void processEvents(int maxMilliseconds) = 0;
    // Tells the user that no feature could be found (an information box
    // "Auto Tracking" with the wait cursor lifted while it shows). Not
    // called in macro mode 2, where the run logs instead.
    virtual void reportNoTrackers() = 0;
};
