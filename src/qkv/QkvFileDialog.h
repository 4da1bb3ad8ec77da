#pragma once

#include <QFileDialog>
#include <QString>

// The program's file choosers. Depending on a class-wide preference they
// show the platform's dialog or the toolkit's own, and they always return
// paths with forward slashes; a cancelled chooser returns a null string.
class QkvFileDialog : public QFileDialog
{
    Q_OBJECT
public:
    using QFileDialog::QFileDialog;

    static QString getOpenFileName(QWidget* parent = nullptr, const QString& caption = QString(),
                                   const QString& dir = QString(), const QString& filter = QString(),
                                   QString* selectedFilter = nullptr, Options options = Options());
    static QString getSaveFileName(QWidget* parent = nullptr, const QString& caption = QString(),
                                   const QString& dir = QString(), const QString& filter = QString(),
                                   QString* selectedFilter = nullptr, Options options = Options());
    static QString getExistingDirectory(QWidget* parent = nullptr, const QString& caption = QString(),
                                        const QString& dir = QString(), Options options = ShowDirsOnly);

    // Use the platform's dialogs (false at start). The main window sets it
    // from the preferences whenever they are applied.
    static void setUseNativeDialogs(bool on);
    static bool useNativeDialogs();

    // Replaces the modal loop of the choosers when set (tests): it may select
    // files in the dialog and returns a QDialog::DialogCode.
    static int (*execHook_)(QFileDialog* dialog);

    // The result forms: forward slashes; for folders also "//" collapsed
    // (one pass) and one trailing "/" removed, except from the root "/".
    static QString cleanFilePath(const QString& path);
    static QString cleanDirectoryPath(const QString& path);
};
