#pragma once

#include <string>

// Where the solver's message boxes go. The editor library installs one that
// shows real boxes on the GUI thread; tests install fakes; without one,
// messages are printed and questions take their default answer.
class SolveMessageHandler
{
public:
    virtual ~SolveMessageHandler() = default;

    // A warning box with the caption, the text and one "Okay" button.
    virtual void warning(const std::string& caption, const std::string& text) = 0;
    // A question with the given buttons; the index of the button chosen.
    virtual int question(const std::string& caption, const std::string& text,
                         const std::string& button0, const std::string& button1) = 0;

    // The process-wide handler, null by default; not owned. Install before
    // solving, from the GUI thread.
    static SolveMessageHandler* installed();
    static void install(SolveMessageHandler* handler);
};
