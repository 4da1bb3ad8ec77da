#pragma once

#include "qkv/QkvDialog.h"

#include <QElapsedTimer>

class QLabel;
class QProgressBar;
class QTimer;
class QkvPushButton;

// Progress window for long operations run on the GUI thread. It stays hidden
// for the minimum duration (4 s unless changed) after the operation's step 0,
// so short operations never flash a window. The operation calls setProgress
// and polls wasCancelled(); while the dialog is modal every step lets the
// event loop run briefly so the window repaints and Cancel can be clicked.
// Other threads post a QkvProgressEvent instead of calling setProgress.
class QkvProgressDialog : public QkvDialog
{
    Q_OBJECT

public:
    // An empty cancel text hides the cancel button.
    QkvProgressDialog(const QString& labelText, const QString& cancelText, int totalSteps,
                      QWidget* parent = nullptr, const char* name = nullptr, bool modal = false,
                      Qt::WindowFlags flags = Qt::WindowFlags());
    ~QkvProgressDialog() override;

    void setLabelText(const QString& text);
    QString labelText() const;

    // The bar's range becomes 0 to total.
    void setTotalSteps(int total);
    int totalSteps() const;

    // The bar's current value (one below 0 before the first step).
    int progress() const;

    // Stores the delay before the window appears; an operation already at
    // its step 0 restarts its wait with the new delay.
    void setMinimumDuration(int milliseconds);
    int minimumDuration() const { return minimumDuration_; }

    // Set by the cancel button (or Escape, or the window's close box while
    // there is a cancel button); never cleared.
    bool wasCancelled() const { return cancelled_; }

public slots:
    // Step 0 starts the clock. maxEventTimeMs bounds the event processing of
    // a modal dialog (0 or less: one pass). A value above the total is
    // reported on standard output unless suppressWarning is set.
    void setProgress(int value, int maxEventTimeMs, bool suppressWarning);
    void setProgress(int value, int maxEventTimeMs);
    void setProgress(int value);
    void slotCancelButton();
    void forceShow();

protected:
    void customEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

    // Escape and the window's close box ask the operation to stop, as the
    // cancel button does, and leave the window up: the owner closes it when
    // the operation has ended. The owner's own close() closes as usual.
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QLabel* label_ = nullptr;
    QProgressBar* bar_ = nullptr;
    QkvPushButton* cancelButton_ = nullptr;
    QTimer* showTimer_ = nullptr;
    int minimumDuration_ = 4000;
    // Started by step 0; invalid until then, which counts as long ago.
    QElapsedTimer startTime_;
    bool cancelled_ = false;
};
