#include "qkv/PrintHtml.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPrintDialog>
#include <QPrinter>
#include <QTextDocument>

int (*printDialogExecHook)(QPrintDialog* dialog) = nullptr;

bool printHtml(QWidget* parent, const QString& html, int, bool landscape)
{
    QPrinter printer(QPrinter::ScreenResolution);
    printer.setFullPage(true);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageOrientation(landscape ? QPageLayout::Landscape : QPageLayout::Portrait);

    QPrintDialog dialog(&printer, parent);
    const int result = printDialogExecHook ? printDialogExecHook(&dialog) : dialog.exec();
    if (result == QDialog::Accepted) {
        QTextDocument document;
        document.setHtml(html);
        document.print(&printer);
    }
    return true;
}
