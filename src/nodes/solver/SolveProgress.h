#pragma once

#include <QString>

class QObject;

// What a long solver operation reports to and polls: the editor's progress
// dialog, a batch run's log lines, or a test's fake. Called on the thread
// that runs the operation (the GUI thread); workers post a QkvProgressEvent
// to progressReceiver() instead.
class SolveProgress
{
public:
    virtual ~SolveProgress() = default;

    // step of total; quiet suppresses the dialog's warning when events
    // cannot be processed in time.
    virtual void setProgress(int step, int total, bool quiet) = 0;
    // The text shown above the progress (the stage and its counts); a
    // progress that shows no text ignores it.
    virtual void setLabelText(const QString& text) { (void)text; }
    // The user asked to stop ("Abort").
    virtual bool wasCancelled() const = 0;
    // Where workers post QkvProgressEvents; null: nowhere.
    virtual QObject* progressReceiver() const { return nullptr; }
};

// setProgress(step, 100, quiet) when there is a progress; nothing without.
void updateSolveProgress(SolveProgress* progress, int step, bool quiet);
