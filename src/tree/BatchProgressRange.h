#pragma once

// Progress of a batch run (macro mode 2) goes to the log as lines
// "INFO: Completed N%". A step of a longer run reports 0..100 for itself;
// the ranges opened around it map that onto its share of the whole run.
//
// While an object lives, reports are mapped into [start, end] percent of the
// range that was current when it was made. Ranges nest and close in reverse
// order of opening. Any thread; the ranges and the last line are shared.
class BatchProgressRange
{
public:
    BatchProgressRange(float start, float end);
    ~BatchProgressRange();
    BatchProgressRange(const BatchProgressRange&) = delete;
    BatchProgressRange& operator=(const BatchProgressRange&) = delete;
};

// Maps the percentage (clamped to 0..100) through the open ranges and logs
// "INFO: Completed N%", N the whole percent reached, unless the last line
// written said the same.
void reportBatchProgress(float percentage);

// Closes every range and forgets the last line: a new batch run starts.
void resetBatchProgress();
