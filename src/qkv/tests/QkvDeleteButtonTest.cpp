// The two-step delete button under a plain QApplication: the button keeps an
// event filter of its own on the application, so arming, confirming and
// cancelling behave as under the program's application object.

#include "qkv/ButtonIcons.h"
#include "qkv/QkvDeleteButton.h"

#include "qkv/KvAppEventFilter.h"

#include "testsupport/widgets/TestApplication.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QLineEdit>
#include <QPixmap>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

void deliverPosted()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

KvAppEventFilter* appFilter()
{
    return testApplication()->findChild<KvAppEventFilter*>(QString(), Qt::FindDirectChildrenOnly);
}

class DeleteButtonTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        testApplication();
        window_ = std::make_unique<QWidget>();
        auto* layout = new QHBoxLayout(window_.get());
        button_ = new QkvDeleteButton(window_.get());
        styleDeleteButton(button_);
        other_ = new QPushButton(QStringLiteral("Other"), window_.get());
        edit_ = new QLineEdit(window_.get());
        layout->addWidget(button_);
        layout->addWidget(other_);
        layout->addWidget(edit_);
        window_->show();
    }

    void TearDown() override
    {
        window_.reset();
        deliverPosted();
        // No test may leave a button registered.
        if (KvAppEventFilter* filter = appFilter()) {
            EXPECT_EQ(filter->target(), nullptr);
        }
    }

    void arm(Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::mouseClick(button_, Qt::LeftButton, modifiers);
        ASSERT_TRUE(button_->isArmed());
    }

    std::unique_ptr<QWidget> window_;
    QkvDeleteButton* button_ = nullptr;
    QPushButton* other_ = nullptr;
    QLineEdit* edit_ = nullptr;
};

TEST_F(DeleteButtonTest, SecondClickConfirmsAndRestoresTheLook)
{
    QSignalSpy clicked(button_, &QAbstractButton::clicked);
    QSignalSpy shiftClicked(button_, &QkvDeleteButton::shiftClicked);
    QSignalSpy cancelled(button_, &QkvDeleteButton::cancelled);
    EXPECT_EQ(button_->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(button_->text(), QStringLiteral("Del"));
    EXPECT_EQ(button_->maximumWidth(), 35);
    const QColor darkRed(126, 11, 6);
    EXPECT_EQ(button_->palette().color(QPalette::Active, QPalette::ButtonText), darkRed);

    arm();
    // Armed: the question in yellow in every colour group, drawn pressed,
    // and nothing emitted yet.
    EXPECT_EQ(button_->text(), QStringLiteral("Yes?"));
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        EXPECT_EQ(button_->palette().color(group, QPalette::ButtonText), QColor(255, 255, 0));
    EXPECT_TRUE(button_->isDown());
    EXPECT_EQ(clicked.count(), 0);
    ASSERT_NE(appFilter(), nullptr);
    EXPECT_EQ(appFilter()->target(), button_);

    QTest::mouseClick(button_, Qt::LeftButton);
    // The outcome is posted, not sent.
    EXPECT_TRUE(button_->isArmed());
    deliverPosted();

    EXPECT_FALSE(button_->isArmed());
    ASSERT_EQ(clicked.count(), 1);
    EXPECT_EQ(clicked.at(0).at(0).toBool(), false);
    EXPECT_EQ(shiftClicked.count(), 0);
    EXPECT_EQ(cancelled.count(), 0);
    EXPECT_EQ(button_->text(), QStringLiteral("Del"));
    EXPECT_EQ(button_->palette().color(QPalette::Active, QPalette::ButtonText), darkRed);
    EXPECT_FALSE(button_->isDown());
    EXPECT_EQ(appFilter()->target(), nullptr);

    // Idle again: the next click arms once more rather than deleting.
    arm();
    QTest::mouseClick(button_, Qt::LeftButton);
    deliverPosted();
    EXPECT_EQ(clicked.count(), 2);
}

TEST_F(DeleteButtonTest, ShiftAtTheArmingClickDecides)
{
    QSignalSpy clicked(button_, &QAbstractButton::clicked);
    QSignalSpy shiftClicked(button_, &QkvDeleteButton::shiftClicked);

    arm(Qt::ShiftModifier);
    QTest::mouseClick(button_, Qt::LeftButton);
    deliverPosted();
    EXPECT_EQ(shiftClicked.count(), 1);
    EXPECT_EQ(clicked.count(), 0);

    // Shift at the confirming click does not matter.
    arm();
    QTest::mouseClick(button_, Qt::LeftButton, Qt::ShiftModifier);
    deliverPosted();
    EXPECT_EQ(shiftClicked.count(), 1);
    EXPECT_EQ(clicked.count(), 1);
}

TEST_F(DeleteButtonTest, ClickElsewhereCancelsAndNeverReachesTheOtherWidget)
{
    QSignalSpy clicked(button_, &QAbstractButton::clicked);
    QSignalSpy cancelled(button_, &QkvDeleteButton::cancelled);
    QSignalSpy otherPressed(other_, &QAbstractButton::pressed);
    QSignalSpy otherReleased(other_, &QAbstractButton::released);
    QSignalSpy otherClicked(other_, &QAbstractButton::clicked);

    arm();
    QTest::mouseClick(other_, Qt::LeftButton);
    deliverPosted();

    EXPECT_FALSE(button_->isArmed());
    EXPECT_EQ(cancelled.count(), 1);
    EXPECT_EQ(clicked.count(), 0);
    EXPECT_EQ(otherPressed.count(), 0);
    EXPECT_EQ(otherReleased.count(), 0);
    EXPECT_EQ(otherClicked.count(), 0);
    EXPECT_EQ(button_->text(), QStringLiteral("Del"));
    EXPECT_FALSE(button_->isDown());

    // Once idle, the other widget works normally again.
    QTest::mouseClick(other_, Qt::LeftButton);
    EXPECT_EQ(otherClicked.count(), 1);
}

TEST_F(DeleteButtonTest, KeysDecideWhileArmedAndNeverReachTheFocusWidget)
{
    struct Case {
        Qt::Key key;
        bool confirms;
    };
    const Case cases[] = {
        {Qt::Key_Escape, false},
        {Qt::Key_Return, true},
        {Qt::Key_Enter, true},
        {Qt::Key_A, true},
        {Qt::Key_Space, true},
        {Qt::Key_Delete, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QKeySequence(c.key).toString().toStdString());
        QSignalSpy clicked(button_, &QAbstractButton::clicked);
        QSignalSpy cancelled(button_, &QkvDeleteButton::cancelled);
        edit_->clear();
        arm();
        QTest::keyClick(edit_, c.key);
        deliverPosted();
        EXPECT_FALSE(button_->isArmed());
        EXPECT_EQ(clicked.count(), c.confirms ? 1 : 0);
        EXPECT_EQ(cancelled.count(), c.confirms ? 0 : 1);
        EXPECT_TRUE(edit_->text().isEmpty());
    }
}

TEST_F(DeleteButtonTest, TwoOutcomesQueuedBeforeDeliveryDeleteOnce)
{
    QSignalSpy clicked(button_, &QAbstractButton::clicked);
    QSignalSpy cancelled(button_, &QkvDeleteButton::cancelled);
    arm();
    QTest::keyClick(edit_, Qt::Key_Return);
    QTest::keyClick(edit_, Qt::Key_Return);
    QTest::keyClick(edit_, Qt::Key_Escape);
    deliverPosted();
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_EQ(cancelled.count(), 0);
}

TEST_F(DeleteButtonTest, ConfirmationEmitsNothingWithoutAClickedReceiver)
{
    // Owners that connected only shiftClicked and cancelled.
    QSignalSpy shiftClicked(button_, &QkvDeleteButton::shiftClicked);
    QSignalSpy cancelled(button_, &QkvDeleteButton::cancelled);
    arm(Qt::ShiftModifier);
    QTest::mouseClick(button_, Qt::LeftButton);
    deliverPosted();
    EXPECT_FALSE(button_->isArmed());
    EXPECT_EQ(shiftClicked.count(), 0);
    EXPECT_EQ(cancelled.count(), 0);
    EXPECT_EQ(button_->text(), QStringLiteral("Del"));
}

TEST_F(DeleteButtonTest, ReceiversOfClickedFollowConnectAndDisconnect)
{
    int first = 0;
    int second = 0;
    int oldStyle = 0;
    auto confirm = [this] {
        arm();
        QTest::mouseClick(button_, Qt::LeftButton);
        deliverPosted();
    };

    const auto a = QObject::connect(button_, &QAbstractButton::clicked, [&] { ++first; });
    const auto b = QObject::connect(button_, &QAbstractButton::clicked, [&] { ++second; });
    confirm();
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);

    // One receiver leaving must not silence the other.
    QObject::disconnect(a);
    confirm();
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 2);

    // The last one leaving: confirmation emits nothing.
    QObject::disconnect(b);
    confirm();
    EXPECT_EQ(second, 2);

    // Receivers of the short form clicked(), connected the old way.
    QAction action;
    QObject::connect(button_, SIGNAL(clicked()), &action, SLOT(trigger()));
    QObject::connect(&action, &QAction::triggered, [&] { ++oldStyle; });
    confirm();
    EXPECT_EQ(oldStyle, 1);
}

TEST_F(DeleteButtonTest, OwnConfirmationTextAndIconButton)
{
    QImage image(24, 16, QImage::Format_RGB32);
    image.fill(Qt::blue);
    auto* iconButton = new QkvDeleteButton(QString(), window_.get(), QStringLiteral("Sure?"));
    window_->layout()->addWidget(iconButton);
    iconButton->setIcon(QIcon(QPixmap::fromImage(image)));
    iconButton->setIconSize(image.size());
    iconButton->setFixedSize(28, 20);
    iconButton->setMinimumSize(0, 0);
    iconButton->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    iconButton->resize(28, 20);
    const QSize sizeBefore = iconButton->size();
    QSignalSpy clicked(iconButton, &QAbstractButton::clicked);

    QTest::mouseClick(iconButton, Qt::LeftButton);
    ASSERT_TRUE(iconButton->isArmed());
    EXPECT_EQ(iconButton->text(), QStringLiteral("Sure?"));
    EXPECT_TRUE(iconButton->icon().isNull());
    EXPECT_EQ(iconButton->minimumSize(), sizeBefore);

    QTest::mouseClick(iconButton, Qt::LeftButton);
    deliverPosted();
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_FALSE(iconButton->icon().isNull());
    EXPECT_TRUE(iconButton->text().isEmpty());
    // The minimum size set at arming stays.
    EXPECT_EQ(iconButton->minimumSize(), sizeBefore);
}

TEST_F(DeleteButtonTest, DestroyedWhileArmedLeavesNoTarget)
{
    QSignalSpy otherClicked(other_, &QAbstractButton::clicked);
    arm();
    delete button_;
    button_ = nullptr;
    EXPECT_EQ(appFilter()->target(), nullptr);
    QTest::mouseClick(other_, Qt::LeftButton);
    deliverPosted();
    EXPECT_EQ(otherClicked.count(), 1);
}

TEST_F(DeleteButtonTest, PostedReleaseArmsFromTheKeyboard)
{
    QSignalSpy cancelled(button_, &QkvDeleteButton::cancelled);
    postMouseReleaseEvent(button_);
    EXPECT_FALSE(button_->isArmed());
    deliverPosted();
    EXPECT_TRUE(button_->isArmed());
    QTest::keyClick(edit_, Qt::Key_Escape);
    deliverPosted();
    EXPECT_FALSE(button_->isArmed());
    EXPECT_EQ(cancelled.count(), 1);
}

} // namespace
