#pragma once

#include <string>

class SolveProgress;

// Makes the progress that a solver operation shows on its own account (the
// editor's "Refine All" opens a modal dialog with an "Abort" button). The
// editor library installs a factory of real dialogs; tests install fakes;
// without one, such operations run without progress.
class SolveProgressFactory
{
public:
    virtual ~SolveProgressFactory() = default;

    // A new progress, shown at once: its label, the text of its cancel
    // button, its step count and its object name. The caller owns it.
    virtual SolveProgress* create(const std::string& label, const std::string& cancelText, int steps,
                                  const std::string& objectName) = 0;

    // The process-wide factory, null by default; not owned. Install before
    // solving, from the GUI thread.
    static SolveProgressFactory* installed();
    static void install(SolveProgressFactory* factory);
};
