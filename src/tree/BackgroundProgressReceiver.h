#pragma once

class TrackingTreeNode;

// Whoever watches a node that runs in the background (the main window, a
// batch run). Called on the background thread: an implementation that
// shows the value posts it to its own thread.
class BackgroundProgressReceiver
{
public:
    virtual ~BackgroundProgressReceiver();

    // percentage: 0 .. 100, whole numbers.
    virtual void backgroundProgress(const TrackingTreeNode* node, int percentage) = 0;
};
