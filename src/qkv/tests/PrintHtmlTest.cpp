#include "qkv/PrintHtml.h"

#include "testsupport/widgets/TestApplication.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPrintDialog>
#include <QPrinter>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QTemporaryDir& sandbox()
{
    static QTemporaryDir dir;
    return dir;
}

QApplication& sandboxedApplication()
{
    static bool env = [] {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        const QByteArray root = sandbox().path().toLocal8Bit();
        qputenv("HOME", root);
        qputenv("XDG_CONFIG_HOME", root + "/config");
        qputenv("XDG_RUNTIME_DIR", root);
        return true;
    }();
    (void)env;
    return *testApplication();
}

struct Seen {
    bool called = false;
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
    QPageSize::PageSizeId pageSize = QPageSize::Custom;
    bool fullPage = false;
    int resolution = 0;
    QString outputFile; // empty: cancel the dialog
};
Seen* seen = nullptr;

int recordingHook(QPrintDialog* dialog)
{
    QPrinter* printer = dialog->printer();
    seen->called = true;
    seen->orientation = printer->pageLayout().orientation();
    seen->pageSize = printer->pageLayout().pageSize().id();
    seen->fullPage = printer->fullPage();
    seen->resolution = printer->resolution();
    if (seen->outputFile.isEmpty())
        return QDialog::Rejected;
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(seen->outputFile);
    return QDialog::Accepted;
}

// The MediaBox of the first page, read straight from the PDF text.
QSizeF mediaBox(const QString& pdfPath)
{
    QFile file(pdfPath);
    if (!file.open(QIODevice::ReadOnly))
        return QSizeF();
    const QString text = QString::fromLatin1(file.readAll());
    const QRegularExpression box(QStringLiteral("/MediaBox\\s*\\[\\s*0\\s+0\\s+([0-9.]+)\\s+([0-9.]+)\\s*\\]"));
    const QRegularExpressionMatch m = box.match(text);
    if (!m.hasMatch())
        return QSizeF();
    return QSizeF(m.captured(1).toDouble(), m.captured(2).toDouble());
}

class PrintHtmlTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        sandboxedApplication();
        seen = &seen_;
        printDialogExecHook = recordingHook;
    }
    void TearDown() override
    {
        printDialogExecHook = nullptr;
        seen = nullptr;
    }
    Seen seen_;
};

TEST_F(PrintHtmlTest, CancelledDialogStillReportsTrue)
{
    EXPECT_TRUE(printHtml(nullptr, QStringLiteral("<h1>Report</h1>"), 0, false));
    EXPECT_TRUE(seen_.called);
    EXPECT_EQ(seen_.orientation, QPageLayout::Portrait);
    EXPECT_EQ(seen_.pageSize, QPageSize::A4);
    EXPECT_TRUE(seen_.fullPage);
}

TEST_F(PrintHtmlTest, AcceptedDialogPrintsA4InTheAskedOrientation)
{
    QTemporaryDir out;
    for (bool landscape : {true, false}) {
        SCOPED_TRACE(landscape);
        seen_.outputFile = out.filePath(landscape ? QStringLiteral("wide.pdf") : QStringLiteral("tall.pdf"));
        EXPECT_TRUE(printHtml(nullptr, QStringLiteral("<p>Solve error <b>0.42</b> pixels</p>"), 7, landscape));
        EXPECT_EQ(seen_.orientation, landscape ? QPageLayout::Landscape : QPageLayout::Portrait);

        QFile pdf(seen_.outputFile);
        ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
        EXPECT_TRUE(pdf.read(5).startsWith("%PDF-"));
        // A4 is 595 x 842 points.
        const QSizeF box = mediaBox(seen_.outputFile);
        const QSizeF expected = landscape ? QSizeF(842, 595) : QSizeF(595, 842);
        EXPECT_NEAR(box.width(), expected.width(), 1.0);
        EXPECT_NEAR(box.height(), expected.height(), 1.0);
    }
}

} // namespace
