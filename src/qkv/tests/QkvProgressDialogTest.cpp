#include "qkv/QkvProgressDialog.h"
#include "utils/QkvProgressEvent.h"
#include "qkv/QkvPushButton.h"

#include "testsupport/widgets/TestApplication.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>

namespace {

// Counts the events it receives, to see whether setProgress ran the loop.
class EventCounter : public QObject
{
public:
    int count = 0;

protected:
    void customEvent(QEvent*) override { ++count; }
};

void postTo(QObject* receiver)
{
    QCoreApplication::postEvent(receiver, new QEvent(static_cast<QEvent::Type>(QEvent::User + 999)));
}

QkvPushButton* cancelButton(QkvProgressDialog& dialog)
{
    return dialog.findChild<QkvPushButton*>();
}

} // namespace

TEST(QkvProgressDialog, LaysOutMessageBarAndCancelButton)
{
    testApplication();
    QkvProgressDialog dialog("Scanning folder...", "Abort", 40, nullptr, "scan");
    EXPECT_EQ(dialog.objectName(), "scan");
    EXPECT_EQ(dialog.labelText(), "Scanning folder...");
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_FALSE(dialog.isModal());
    EXPECT_EQ(dialog.minimumDuration(), 4000);

    QProgressBar* bar = dialog.findChild<QProgressBar*>();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->minimum(), 0);
    EXPECT_EQ(bar->maximum(), 40);
    EXPECT_LT(bar->value(), 0) << "the first step 0 must always proceed";
    EXPECT_GE(bar->minimumWidth(), 150);
    ASSERT_NE(cancelButton(dialog), nullptr);
    EXPECT_EQ(cancelButton(dialog)->text(), "Abort");
    EXPECT_FALSE(cancelButton(dialog)->isHidden());

    dialog.setLabelText("Caching clip...");
    EXPECT_EQ(dialog.labelText(), "Caching clip...");
    EXPECT_EQ(dialog.findChild<QLabel*>()->text(), "Caching clip...");
    dialog.setTotalSteps(100);
    EXPECT_EQ(dialog.totalSteps(), 100);

    dialog.show();
    // The button sits at the right of the row, below the bar.
    EXPECT_GT(cancelButton(dialog)->geometry().top(), bar->geometry().bottom());
    EXPECT_GT(cancelButton(dialog)->geometry().left(), bar->geometry().left());
}

TEST(QkvProgressDialog, ShortOperationNeverShowsTheWindow)
{
    testApplication();
    QkvProgressDialog dialog("Working", "Cancel", 100, nullptr, nullptr, true);
    for (int i = 0; i <= 100; ++i)
        dialog.setProgress(i);
    QTest::qWait(50);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.progress(), 100);
}

TEST(QkvProgressDialog, ShowTimerShowsTheWindowAfterTheMinimumDuration)
{
    testApplication();
    QkvProgressDialog dialog("Working", "Cancel", 100);
    dialog.setMinimumDuration(150);
    QElapsedTimer clock;
    clock.start();
    dialog.setProgress(0);
    dialog.setProgress(1);
    EXPECT_FALSE(dialog.isVisible());
    QTest::qWait(50);
    EXPECT_FALSE(dialog.isVisible()) << "hidden during the minimum duration";
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.isVisible(); }, 3000));
    EXPECT_GE(clock.elapsed(), 140);
}

TEST(QkvProgressDialog, LaterStepShowsTheWindowOnceTheDurationHasPassed)
{
    testApplication();
    // No event loop runs here (non-modal, no waiting with events): only the
    // step itself can show the window.
    QkvProgressDialog dialog("Working", "Cancel", 100);
    dialog.setMinimumDuration(200);
    dialog.setProgress(0);
    dialog.setProgress(1);
    EXPECT_FALSE(dialog.isVisible());
    QThread::msleep(250);
    dialog.setProgress(2);
    EXPECT_TRUE(dialog.isVisible());
}

TEST(QkvProgressDialog, FirstStepWithoutStepZeroShowsAtOnce)
{
    testApplication();
    QkvProgressDialog dialog("Working", "Cancel", 100);
    dialog.setProgress(10);
    EXPECT_TRUE(dialog.isVisible());
}

TEST(QkvProgressDialog, MinimumDurationSetBeforeTheFirstStepOnlyStored)
{
    testApplication();
    QkvProgressDialog dialog("Scanning folder...", "Abort", 100);
    dialog.setMinimumDuration(60);
    EXPECT_EQ(dialog.minimumDuration(), 60);
    QTest::qWait(120);
    EXPECT_FALSE(dialog.isVisible()) << "no operation has started yet";
    dialog.setProgress(0);
    QTest::qWait(10);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialog.isVisible(); }, 3000));
}

TEST(QkvProgressDialog, MinimumDurationChangedAtStepZeroRestartsTheWait)
{
    testApplication();
    QkvProgressDialog dialog("Working", "Cancel", 100);
    dialog.setProgress(0);
    dialog.setMinimumDuration(30);
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialog.isVisible(); }, 1000)) << "not the 4 s of the start";
}

TEST(QkvProgressDialog, ModalStepsRunTheEventLoopOncePerNewValue)
{
    testApplication();
    EventCounter counter;
    QkvProgressDialog modal("Working", "Cancel", 100, nullptr, nullptr, true);
    postTo(&counter);
    modal.setProgress(5);
    EXPECT_EQ(counter.count, 1);
    postTo(&counter);
    modal.setProgress(5);
    EXPECT_EQ(counter.count, 1) << "a repeated value returns at once";
    QCoreApplication::processEvents();
    EXPECT_EQ(counter.count, 2);
    for (int eventTime : {0, -1, 20}) {
        const int before = counter.count;
        postTo(&counter);
        modal.setProgress(modal.progress() + 1, eventTime);
        EXPECT_EQ(counter.count, before + 1) << "event time " << eventTime;
    }

    QCoreApplication::processEvents();
    const int before = counter.count;
    QkvProgressDialog modeless("Working", "Cancel", 100);
    postTo(&counter);
    modeless.setProgress(5);
    EXPECT_EQ(counter.count, before) << "a non-modal dialog leaves the loop alone";
    QCoreApplication::processEvents();
}

TEST(QkvProgressDialog, ValueAboveTheTotalWarnsOncePerCall)
{
    testApplication();
    QkvProgressDialog dialog("Working", "Cancel", 10);
    dialog.setProgress(0);

    testing::internal::CaptureStdout();
    dialog.setProgress(12);
    dialog.setProgress(12);
    dialog.setProgress(11, 100, true);
    dialog.setProgress(10);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out,
              "*** WARNING: Setting progress to 12 when total steps is 10\n"
              "*** WARNING: Setting progress to 12 when total steps is 10\n");
    EXPECT_EQ(dialog.progress(), 10);
}

TEST(QkvProgressDialog, CancelButtonSetsTheFlagAndKeepsTheDialogOpen)
{
    testApplication();
    QkvProgressDialog dialog("Solving", "Abort", 100);
    dialog.setProgress(3);
    ASSERT_TRUE(dialog.isVisible());
    EXPECT_FALSE(dialog.wasCancelled());

    QkvPushButton* button = cancelButton(dialog);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(dialog.wasCancelled());
    EXPECT_EQ(button->text(), "Wait..");
    EXPECT_TRUE(button->isEnabled());
    EXPECT_TRUE(dialog.isVisible());

    dialog.setProgress(4);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(dialog.wasCancelled()) << "never cleared";
}

TEST(QkvProgressDialog, EscapeCancelsWithoutClosing)
{
    testApplication();
    QkvProgressDialog dialog("Solving", "Abort", 100);
    dialog.setProgress(3);
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_TRUE(dialog.wasCancelled());
    EXPECT_TRUE(dialog.isVisible());

    // The owner still closes it when the operation has ended.
    EXPECT_TRUE(dialog.close());
    EXPECT_FALSE(dialog.isVisible());
}

TEST(QkvProgressDialog, EmptyCancelTextHidesTheButton)
{
    testApplication();
    QkvProgressDialog dialog("Committing", QString(), 100);
    dialog.setProgress(1);
    ASSERT_TRUE(dialog.isVisible());
    ASSERT_NE(cancelButton(dialog), nullptr);
    EXPECT_FALSE(cancelButton(dialog)->isVisible());
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_FALSE(dialog.wasCancelled());
    EXPECT_TRUE(dialog.isVisible());
}

TEST(QkvProgressDialog, OtherCustomEventsAreIgnored)
{
    testApplication();
    QkvProgressDialog dialog("Working", "Cancel", 100);
    QEvent other(static_cast<QEvent::Type>(QEvent::User + 203));
    QCoreApplication::sendEvent(&dialog, &other);
    EXPECT_FALSE(other.isAccepted());
    EXPECT_LT(dialog.progress(), 0);

    QkvProgressEvent step(0);
    EXPECT_EQ(step.type(), QEvent::User + 202);
    QCoreApplication::sendEvent(&dialog, &step);
    EXPECT_TRUE(step.isAccepted());
    EXPECT_EQ(dialog.progress(), 0);
}

TEST(QkvProgressDialog, ProgressPostedFromAWorkerArrivesOnTheGuiThread)
{
    testApplication();
    QkvProgressDialog dialog("Depth", "Cancel", 100, nullptr, nullptr, true);
    QProgressBar* bar = dialog.findChild<QProgressBar*>();
    std::set<QThread*> threads;
    QObject::connect(bar, &QProgressBar::valueChanged, [&](int) { threads.insert(QThread::currentThread()); });

    std::atomic<bool> posted{false};
    std::thread worker([&] {
        for (int i = 0; i <= 100; i += 5)
            QCoreApplication::postEvent(&dialog, new QkvProgressEvent(i));
        posted = true;
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return posted.load() && dialog.progress() == 100; }, 5000));
    worker.join();
    EXPECT_EQ(threads, std::set<QThread*>{QThread::currentThread()});
    EXPECT_FALSE(dialog.isVisible()) << "the worker finished within the minimum duration";
}
