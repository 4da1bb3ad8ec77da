#pragma once

#include <QString>

#include <functional>
#include <memory>

// A progress window for a long operation that runs on the GUI thread, seen
// from code below the widget layer. The user interface installs a factory
// that makes its dialog; without one (tests, batch and command-line runs)
// create() gives null and the operation runs without a window.
class ModalProgress
{
public:
    struct Options
    {
        QString label;
        QString cancelText;
        int totalSteps = 0;
        QString objectName;
        int minimumDurationMs = 4000;
    };

    using Factory = std::function<std::unique_ptr<ModalProgress>(const Options&)>;

    virtual ~ModalProgress();

    // Moves the bar to value; lets pending events run for up to
    // maxEventTimeMs; a value above the total is reported unless quiet.
    virtual void setProgress(int value, int maxEventTimeMs, bool quiet) = 0;
    virtual bool wasCancelled() const = 0;

    // Installed once by the user interface at start (null removes it).
    static void setFactory(Factory factory);
    // A window for the operation, or null when no interface installed one.
    static std::unique_ptr<ModalProgress> create(const Options& options);
};
