#pragma once

#include <QString>

class QPrintDialog;
class QWidget;

// Prints a rich-text report on A4 through the print dialog. Returns true
// whether or not the user printed. The unused integer is kept for callers.
bool printHtml(QWidget* parent, const QString& html, int unused, bool landscape);

// Replaces the print dialog's modal loop when set (tests): it may set up the
// printer and returns a QDialog::DialogCode.
extern int (*printDialogExecHook)(QPrintDialog* dialog);
