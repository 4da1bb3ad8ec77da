#pragma once

#include "utils/ModalProgress.h"

class QkvProgressDialog;

// The progress window that engine code below the widgets asks for through
// ModalProgress: a modal QkvProgressDialog over the active window.
class QkvModalProgress : public ModalProgress
{
public:
    explicit QkvModalProgress(const Options& options);
    ~QkvModalProgress() override;

    void setProgress(int value, int maxEventTimeMs, bool quiet) override;
    bool wasCancelled() const override;

    QkvProgressDialog* dialog() const { return dialog_; }

    // Makes ModalProgress::create give these windows; called once at start
    // by an application with a user interface.
    static void install();

private:
    QkvProgressDialog* dialog_ = nullptr;
};
