#include "qkv/BlockSignalsRecursive.h"
#include "qkv/QkvDialog.h"
#include "qkv/QkvPushButton.h"

#include "testsupport/widgets/TestApplication.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// Restores the class-wide title after a test.
struct TitleScope {
    std::string saved = QkvDialog::defaultTitle;
    ~TitleScope() { QkvDialog::defaultTitle = saved; }
};

TEST(QkvDialog, TitleNameModalityAndFlags)
{
    testApplication();
    TitleScope scope;
    QkvDialog::defaultTitle.clear();
    {
        QkvDialog dialog;
        EXPECT_TRUE(dialog.windowTitle().isEmpty());
        EXPECT_FALSE(dialog.isModal());
        EXPECT_TRUE(dialog.objectName().isEmpty());
    }
    QkvDialog::defaultTitle = "Kolvane";
    QWidget parent;
    QkvDialog dialog(&parent, "gridDialog", true, Qt::Dialog | Qt::CustomizeWindowHint);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Kolvane"));
    EXPECT_EQ(dialog.objectName(), QStringLiteral("gridDialog"));
    EXPECT_TRUE(dialog.isModal());
    EXPECT_EQ(dialog.parentWidget(), &parent);
    EXPECT_TRUE(dialog.windowFlags().testFlag(Qt::CustomizeWindowHint));
}

TEST(QkvDialog, CloseEmitsDialogClosedAndStillCloses)
{
    testApplication();
    QkvDialog dialog;
    QSignalSpy closed(&dialog, &QkvDialog::dialogClosed);
    QSignalSpy rejected(&dialog, &QDialog::rejected);
    dialog.show();
    EXPECT_TRUE(dialog.close());
    EXPECT_EQ(closed.count(), 1);
    EXPECT_FALSE(dialog.isVisible());
    // QDialog's own close handling still runs: a visible dialog is rejected.
    EXPECT_EQ(rejected.count(), 1);
}

TEST(QkvDialog, SetSignalsBlockedSilencesEveryDescendant)
{
    testApplication();
    QkvDialog dialog;
    auto* layout = new QVBoxLayout(&dialog);
    auto* group = new QWidget(&dialog);
    layout->addWidget(group);
    auto* edit = new QLineEdit(group);
    auto* check = new QCheckBox(group);
    auto* action = new QAction(check); // a non-widget grandchild
    QSignalSpy textChanged(edit, &QLineEdit::textChanged);
    QSignalSpy toggled(check, &QCheckBox::toggled);
    QSignalSpy triggered(action, &QAction::triggered);

    dialog.setSignalsBlocked(true);
    for (QObject* o : std::initializer_list<QObject*>{&dialog, layout, group, edit, check, action})
        EXPECT_TRUE(o->signalsBlocked());
    edit->setText(QStringLiteral("refreshed"));
    check->setChecked(true);
    action->trigger();
    EXPECT_EQ(textChanged.count() + toggled.count() + triggered.count(), 0);

    dialog.setSignalsBlocked(false);
    edit->setText(QStringLiteral("typed"));
    EXPECT_EQ(textChanged.count(), 1);
}

TEST(BlockSignalsRecursive, UnblockReachesObjectsBlockedBeforeAndNullIsHarmless)
{
    testApplication();
    QWidget root;
    auto* child = new QWidget(&root);
    auto* grandchild = new QObject(child);
    auto* greatGrandchild = new QObject(grandchild);
    grandchild->blockSignals(true);

    blockSignalsRecursive(&root, true);
    for (QObject* o : std::initializer_list<QObject*>{&root, child, grandchild, greatGrandchild})
        EXPECT_TRUE(o->signalsBlocked());
    blockSignalsRecursive(&root, false);
    for (QObject* o : std::initializer_list<QObject*>{&root, child, grandchild, greatGrandchild})
        EXPECT_FALSE(o->signalsBlocked());

    // Only the subtree is touched.
    blockSignalsRecursive(child, true);
    EXPECT_FALSE(root.signalsBlocked());
    EXPECT_TRUE(greatGrandchild->signalsBlocked());

    blockSignalsRecursive(nullptr, true);
}

TEST(QkvDialog, ExecHookStandsInForTheModalLoop)
{
    testApplication();
    QkvDialog dialog;
    auto* edit = new QLineEdit(&dialog);
    edit->setObjectName(QStringLiteral("value"));
    QkvDialog::execHook_ = [](QkvDialog* d) {
        d->findChild<QLineEdit*>(QStringLiteral("value"))->setText(QStringLiteral("42"));
        return static_cast<int>(QDialog::Accepted);
    };
    const int result = dialog.exec();
    QkvDialog::execHook_ = nullptr;
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(edit->text(), QStringLiteral("42"));

    // Without the hook the dialog runs its own loop.
    QTimer::singleShot(0, &dialog, &QDialog::reject);
    EXPECT_EQ(dialog.exec(), QDialog::Rejected);
}

TEST(QkvPushButton, RecordsModifiersOfTheLastPress)
{
    testApplication();
    QkvPushButton button(QStringLiteral("Go"));
    EXPECT_EQ(button.focusPolicy(), Qt::NoFocus);
    EXPECT_FALSE(button.shiftDown_ || button.controlDown_ || button.altDown_);
    struct Case {
        Qt::KeyboardModifiers modifiers;
        bool shift, control, alt;
    };
    const Case cases[] = {
        {Qt::ShiftModifier, true, false, false},
        {Qt::ControlModifier, false, true, false},
        {Qt::AltModifier, false, false, true},
        {Qt::ShiftModifier | Qt::AltModifier, true, false, true},
        {Qt::NoModifier, false, false, false},
    };
    QSignalSpy clicked(&button, &QAbstractButton::clicked);
    for (const Case& c : cases) {
        QTest::mouseClick(&button, Qt::LeftButton, c.modifiers);
        EXPECT_EQ(button.shiftDown_, c.shift);
        EXPECT_EQ(button.controlDown_, c.control);
        EXPECT_EQ(button.altDown_, c.alt);
    }
    // Still an ordinary button.
    EXPECT_EQ(clicked.count(), 5);
}

TEST(QkvPushButton, DoubleClickPressesThenReportsIt)
{
    testApplication();
    QkvPushButton button;
    std::vector<std::string> order;
    QObject::connect(&button, &QAbstractButton::pressed, [&] { order.push_back("pressed"); });
    QObject::connect(&button, &QkvPushButton::doubleClicked, [&] { order.push_back("doubleClicked"); });
    QTest::mousePress(&button, Qt::LeftButton);
    QTest::mouseRelease(&button, Qt::LeftButton);
    QTest::mouseDClick(&button, Qt::LeftButton, Qt::ControlModifier);
    EXPECT_EQ(order, (std::vector<std::string>{"pressed", "pressed", "doubleClicked"}));
    EXPECT_TRUE(button.controlDown_);
    EXPECT_TRUE(button.isDown());
}

} // namespace
