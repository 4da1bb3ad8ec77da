#include "qkv/QkvModalProgress.h"

#include "qkv/QkvProgressDialog.h"

#include "testsupport/widgets/TestApplication.h"

#include <QProgressBar>

#include <gtest/gtest.h>

// Engine code asks for its window through ModalProgress; once the widgets
// are installed that is a modal progress dialog set up as asked.
TEST(QkvModalProgress, InstalledFactoryMakesAModalProgressDialog)
{
    testApplication();
    EXPECT_EQ(ModalProgress::create({}), nullptr);

    QkvModalProgress::install();
    ModalProgress::Options options;
    options.label = "Searching for grid...";
    options.cancelText = "Abort";
    options.totalSteps = 48;
    options.objectName = "progress";
    options.minimumDurationMs = 1000;
    std::unique_ptr<ModalProgress> progress = ModalProgress::create(options);
    ModalProgress::setFactory(nullptr);
    ASSERT_NE(progress, nullptr);

    QkvProgressDialog* dialog = static_cast<QkvModalProgress*>(progress.get())->dialog();
    EXPECT_EQ(dialog->objectName(), "progress");
    EXPECT_EQ(dialog->labelText(), "Searching for grid...");
    EXPECT_TRUE(dialog->isModal());
    EXPECT_EQ(dialog->minimumDuration(), 1000);
    EXPECT_EQ(dialog->findChild<QProgressBar*>()->maximum(), 48);

    progress->setProgress(5, 0, false);
    EXPECT_EQ(dialog->progress(), 5);
    EXPECT_FALSE(progress->wasCancelled());
    dialog->slotCancelButton();
    EXPECT_TRUE(progress->wasCancelled());
}
