#include "qkv/QkvColourSwatch.h"

#include "testsupport/widgets/TestApplication.h"

#include <QApplication>
#include <QMouseEvent>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <vector>

namespace {

// The stand-in colour dialog: records how it was opened and answers with
// the colour the test chose (invalid: cancelled).
struct DialogScript
{
    static inline QColor answer;
    static inline std::vector<QColor> initials;
    static inline std::vector<QWidget*> parents;

    static QColor run(const QColor& initial, QWidget* parent)
    {
        initials.push_back(initial);
        parents.push_back(parent);
        return answer;
    }

    explicit DialogScript(const QColor& reply)
    {
        answer = reply;
        initials.clear();
        parents.clear();
        QkvColourSwatch::colourDialogHook_ = &DialogScript::run;
    }
    ~DialogScript() { QkvColourSwatch::colourDialogHook_ = nullptr; }
};

void send(QWidget& widget, QEvent::Type type, Qt::MouseButton button)
{
    const QPointF local(5, 5);
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent event(type, local, widget.mapToGlobal(local), button, held, Qt::NoModifier);
    QApplication::sendEvent(&widget, &event);
}

void click(QWidget& widget, Qt::MouseButton button)
{
    send(widget, QEvent::MouseButtonPress, button);
    send(widget, QEvent::MouseButtonRelease, button);
}

struct Spies
{
    explicit Spies(QkvColourSwatch& swatch)
        : left(&swatch, &QkvColourSwatch::leftClicked)
        , right(&swatch, &QkvColourSwatch::rightClicked)
        , clicked(&swatch, &QPushButton::clicked)
        , pressed(&swatch, &QPushButton::pressed)
        , doubled(&swatch, &QkvPushButton::doubleClicked)
    {
    }
    QSignalSpy left, right, clicked, pressed, doubled;
};

} // namespace

TEST(QkvColourSwatch, LabelContrastsWithTheColour)
{
    testApplication();
    struct Case
    {
        QColor colour;
        QColor text;
    };
    const QColor white(255, 255, 255);
    const QColor black(0, 0, 0);
    const std::vector<Case> cases = {
        {QColor(127, 127, 127), white},
        {QColor(128, 128, 128), black},
        {QColor(129, 129, 129), black},
        {QColor(0, 255, 0), black},
        {QColor(255, 0, 0), white},
        {QColor(0, 0, 255), white},
        {QColor(255, 255, 0), black},
        {QColor(0, 0, 0), white},
    };
    QkvColourSwatch swatch(nullptr, Qt::white, true);
    for (const Case& c : cases) {
        swatch.setColour(c.colour);
        EXPECT_EQ(swatch.colour(), c.colour);
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
            EXPECT_EQ(swatch.palette().color(group, swatch.backgroundRole()), c.colour) << c.colour.name().toStdString();
            EXPECT_EQ(swatch.palette().color(group, swatch.foregroundRole()), c.text) << c.colour.name().toStdString();
        }
    }

    // The constructor's colour is shown the same way.
    QkvColourSwatch dark(nullptr, QColor(10, 20, 30), false);
    EXPECT_EQ(dark.colour(), QColor(10, 20, 30));
    EXPECT_EQ(dark.palette().color(dark.foregroundRole()), white);
}

TEST(QkvColourSwatch, SetColourDoesNotSignal)
{
    testApplication();
    QkvColourSwatch swatch(nullptr, Qt::red, false);
    Spies spies(swatch);
    swatch.setColour(Qt::blue);
    EXPECT_EQ(spies.left.count() + spies.right.count() + spies.clicked.count(), 0);
}

TEST(QkvColourSwatch, PickOnClickOpensTheDialogOnASingleClick)
{
    testApplication();
    DialogScript dialog(QColor(10, 200, 30));
    QkvColourSwatch swatch(nullptr, QColor(1, 2, 3), true);
    swatch.resize(40, 20);
    Spies spies(swatch);

    click(swatch, Qt::LeftButton);
    ASSERT_EQ(dialog.initials.size(), 1u);
    EXPECT_EQ(dialog.initials[0], QColor(1, 2, 3));
    EXPECT_EQ(dialog.parents[0], &swatch);
    EXPECT_EQ(swatch.colour(), QColor(10, 200, 30));
    EXPECT_EQ(spies.left.count(), 1) << "only the dialog path signals";
    EXPECT_EQ(spies.clicked.count(), 1) << "the button's own release handling still runs";

    // The double-click event itself opens nothing here (its release does).
    send(swatch, QEvent::MouseButtonDblClick, Qt::LeftButton);
    EXPECT_EQ(dialog.initials.size(), 1u);
    EXPECT_EQ(spies.doubled.count(), 0);
}

TEST(QkvColourSwatch, CancelledDialogChangesNothing)
{
    testApplication();
    DialogScript dialog{QColor()};
    QkvColourSwatch swatch(nullptr, QColor(1, 2, 3), true);
    swatch.resize(40, 20);
    Spies spies(swatch);
    click(swatch, Qt::LeftButton);
    EXPECT_EQ(dialog.initials.size(), 1u);
    EXPECT_EQ(swatch.colour(), QColor(1, 2, 3));
    EXPECT_EQ(spies.left.count(), 0);
    EXPECT_FALSE(swatch.pickColour());
}

TEST(QkvColourSwatch, WithoutPickOnClickADoubleClickOpensTheDialog)
{
    testApplication();
    DialogScript dialog(QColor(250, 250, 250));
    QkvColourSwatch swatch(nullptr, QColor(1, 2, 3), false);
    swatch.resize(40, 20);
    Spies spies(swatch);

    click(swatch, Qt::LeftButton);
    EXPECT_EQ(spies.left.count(), 1);
    EXPECT_TRUE(dialog.initials.empty());

    send(swatch, QEvent::MouseButtonDblClick, Qt::LeftButton);
    EXPECT_EQ(dialog.initials.size(), 1u);
    EXPECT_EQ(swatch.colour(), QColor(250, 250, 250));
    EXPECT_EQ(spies.left.count(), 2);
    EXPECT_EQ(spies.pressed.count(), 1) << "the second press of a double click is no press";
    EXPECT_EQ(spies.doubled.count(), 0);

    // The release that ends the double click signals as a plain click does.
    send(swatch, QEvent::MouseButtonRelease, Qt::LeftButton);
    EXPECT_EQ(spies.left.count(), 3);
    EXPECT_EQ(dialog.initials.size(), 1u);
}

TEST(QkvColourSwatch, RightClickOnlySignalsRight)
{
    testApplication();
    DialogScript dialog(QColor(250, 250, 250));
    for (bool pickOnClick : {true, false}) {
        QkvColourSwatch swatch(nullptr, QColor(1, 2, 3), pickOnClick);
        swatch.resize(40, 20);
        Spies spies(swatch);
        click(swatch, Qt::RightButton);
        send(swatch, QEvent::MouseButtonDblClick, Qt::RightButton);
        send(swatch, QEvent::MouseButtonRelease, Qt::RightButton);
        EXPECT_EQ(spies.right.count(), 2);
        EXPECT_EQ(spies.left.count(), 0);
        EXPECT_EQ(spies.clicked.count(), 0);
        EXPECT_TRUE(dialog.initials.empty());
        EXPECT_EQ(swatch.colour(), QColor(1, 2, 3));
    }
}
