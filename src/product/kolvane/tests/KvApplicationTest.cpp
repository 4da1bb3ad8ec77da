// The application object and its event filter, with input arriving the way
// the window system delivers it (through the top-level window first).

#include "qkv/KvAcceptEvent.h"
#include "qkv/KvAppEventFilter.h"
#include "product/kolvane/KvApplication.h"
#include "qkv/KvCancelEvent.h"

#include "qkv/QkvDeleteButton.h"
#include "qkv/QkvDialog.h"
#include "qkv/QkvFrameScroll.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <memory>

namespace {

KvApplication& app()
{
    static QTemporaryDir runtime;
    static bool env = [] {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
        return true;
    }();
    (void)env;
    static int argc = 1;
    static char name[] = "KvApplicationTest";
    static char* argv[] = {name, nullptr};
    // Never destroyed: Qt's own globals are gone by the time static objects
    // are destroyed at exit.
    static KvApplication* application = new KvApplication(argc, argv);
    return *application;
}

void deliverPosted()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

// Records the posted outcome events in the order they arrive.
class Recorder : public QObject
{
public:
    std::vector<int> types;

protected:
    void customEvent(QEvent* event) override { types.push_back(static_cast<int>(event->type())); }
};

TEST(KvApplication, SetsTheDialogTitleAndFiltersEveryEvent)
{
    app();
    EXPECT_EQ(QkvDialog::defaultTitle, std::string("Kolvane"));
    EXPECT_TRUE(QkvFrameScroll::newLook_);
    QkvDialog dialog;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Kolvane"));
    ASSERT_NE(app().appEventFilter(), nullptr);
    EXPECT_EQ(app().appEventFilter()->parent(), &app());
    EXPECT_EQ(static_cast<int>(KvAcceptEvent::eventType), 1104);
    EXPECT_EQ(static_cast<int>(KvCancelEvent::eventType), 1105);
}

TEST(KvApplication, OnlyADeleteButtonBecomesTheTarget)
{
    KvAppEventFilter* filter = app().appEventFilter();
    QkvDeleteButton button;
    QPushButton plain;
    app().setArmedDeleteButton(&button);
    EXPECT_EQ(filter->target(), &button);
    app().setArmedDeleteButton(&plain);
    EXPECT_EQ(filter->target(), nullptr);
    app().setArmedDeleteButton(&button);
    app().setArmedDeleteButton(nullptr);
    EXPECT_EQ(filter->target(), nullptr);
}

TEST(KvAppEventFilter, DecidesFromReleasesAndKeyPresses)
{
    app();
    KvAppEventFilter filter;
    Recorder target;
    QObject other;
    const int accept = KvAcceptEvent::eventType;
    const int cancel = KvCancelEvent::eventType;

    QMouseEvent press(QEvent::MouseButtonPress, QPointF(1, 1), QPointF(1, 1), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(1, 1), QPointF(1, 1), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QMouseEvent move(QEvent::MouseMove, QPointF(1, 1), QPointF(1, 1), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QKeyEvent letter(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier);
    QKeyEvent letterUp(QEvent::KeyRelease, Qt::Key_X, Qt::NoModifier);
    QEvent paint(QEvent::Paint);

    // Without a target everything passes and nothing is posted.
    for (QEvent* e : std::initializer_list<QEvent*>{&press, &release, &escape, &letter, &letterUp, &move})
        EXPECT_FALSE(filter.eventFilter(&other, e));

    filter.setTarget(&target);
    struct Case {
        QObject* receiver;
        QEvent* event;
        bool consumed;
        int posted; // 0: nothing
    };
    const Case cases[] = {
        {&target, &release, true, accept},
        {&other, &release, true, cancel},
        {&target, &press, true, 0},
        {&other, &press, true, 0},
        {&other, &escape, true, cancel},
        {&other, &letter, true, accept},
        {&other, &letterUp, true, 0},
        {&other, &move, false, 0},
        {&other, &paint, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.event->type()));
        target.types.clear();
        EXPECT_EQ(filter.eventFilter(c.receiver, c.event), c.consumed);
        // Posted, not sent.
        EXPECT_TRUE(target.types.empty());
        deliverPosted();
        if (c.posted)
            EXPECT_EQ(target.types, std::vector<int>{c.posted});
        else
            EXPECT_TRUE(target.types.empty());
    }

    // A target that goes away is forgotten.
    {
        auto* gone = new Recorder;
        filter.setTarget(gone);
        delete gone;
    }
    EXPECT_EQ(filter.target(), nullptr);
    EXPECT_FALSE(filter.eventFilter(&other, &release));
}

class WindowSystemInput : public ::testing::Test
{
protected:
    void SetUp() override
    {
        app();
        window_ = std::make_unique<QWidget>();
        auto* layout = new QHBoxLayout(window_.get());
        button_ = new QkvDeleteButton(QStringLiteral("Del"), window_.get());
        other_ = new QPushButton(QStringLiteral("Other"), window_.get());
        edit_ = new QLineEdit(window_.get());
        layout->addWidget(button_);
        layout->addWidget(other_);
        layout->addWidget(edit_);
        window_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
        window_->activateWindow();
        edit_->setFocus();
        window_handle_ = window_->windowHandle();
        ASSERT_NE(window_handle_, nullptr);
    }

    void TearDown() override
    {
        window_.reset();
        deliverPosted();
        EXPECT_EQ(app().appEventFilter()->target(), nullptr);
    }

    // A click as the window system delivers it: to the window, at the
    // widget's centre.
    void click(QWidget* widget)
    {
        const QPoint pos = widget->mapTo(window_.get(), widget->rect().center());
        QTest::mouseClick(window_handle_, Qt::LeftButton, Qt::NoModifier, pos);
        deliverPosted();
    }

    std::unique_ptr<QWidget> window_;
    QWindow* window_handle_ = nullptr;
    QkvDeleteButton* button_ = nullptr;
    QPushButton* other_ = nullptr;
    QLineEdit* edit_ = nullptr;
};

TEST_F(WindowSystemInput, ClickTwiceConfirms)
{
    QSignalSpy clicked(button_, &QAbstractButton::clicked);
    click(button_);
    ASSERT_TRUE(button_->isArmed());
    EXPECT_EQ(app().appEventFilter()->target(), button_);
    click(button_);
    EXPECT_FALSE(button_->isArmed());
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_FALSE(button_->isDown());
}

TEST_F(WindowSystemInput, ClickElsewhereCancelsAndIsSwallowed)
{
    QSignalSpy clicked(button_, &QAbstractButton::clicked);
    QSignalSpy cancelled(button_, &QkvDeleteButton::cancelled);
    QSignalSpy otherPressed(other_, &QAbstractButton::pressed);
    QSignalSpy otherClicked(other_, &QAbstractButton::clicked);
    click(button_);
    ASSERT_TRUE(button_->isArmed());
    click(other_);
    EXPECT_FALSE(button_->isArmed());
    EXPECT_EQ(cancelled.count(), 1);
    EXPECT_EQ(clicked.count(), 0);
    EXPECT_EQ(otherPressed.count(), 0);
    EXPECT_EQ(otherClicked.count(), 0);

    click(other_);
    EXPECT_EQ(otherClicked.count(), 1);
}

TEST_F(WindowSystemInput, KeysThroughTheWindow)
{
    QSignalSpy clicked(button_, &QAbstractButton::clicked);
    QSignalSpy cancelled(button_, &QkvDeleteButton::cancelled);
    click(button_);
    QTest::keyClick(window_handle_, Qt::Key_Escape);
    deliverPosted();
    EXPECT_EQ(cancelled.count(), 1);
    EXPECT_EQ(clicked.count(), 0);

    click(button_);
    QTest::keyClick(window_handle_, Qt::Key_Z);
    deliverPosted();
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_TRUE(edit_->text().isEmpty());
}

} // namespace
