#pragma once

#include <QDialog>

#include <string>

// The base of every dialog of the program: each new dialog carries the
// application's title, reports when it is closed, and can silence all of its
// child objects while it refreshes its controls.
class QkvDialog : public QDialog
{
    Q_OBJECT
public:
    explicit QkvDialog(QWidget* parent = nullptr, const char* name = nullptr, bool modal = false,
                       Qt::WindowFlags flags = Qt::WindowFlags());
    ~QkvDialog() override;

    // Window title given to every new dialog; empty keeps Qt's own title.
    // The application object sets it at start, before any dialog exists.
    static std::string defaultTitle;

    // Runs the dialog modally. When execHook_ is set it is called in place of
    // the event loop (so that tests never block) and its result is returned.
    int exec() override;

    // Blocks (true) or unblocks (false) the signals of the dialog and of all
    // its descendants, around a programmatic refresh of its controls.
    virtual void setSignalsBlocked(bool block);

    // Replaces the modal loop of every QkvDialog (and subclass) when set; it
    // may fill in the dialog's controls and returns a QDialog::DialogCode.
    static int (*execHook_)(QkvDialog* dialog);

signals:
    void dialogClosed();

protected:
    void closeEvent(QCloseEvent* event) override;
};
