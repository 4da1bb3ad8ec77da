#include "qkv/QkvCalculator.h"
#include "qkv/QkvDialog.h"
#include "qkv/QkvFloatEditSlider.h"
#include "qkv/QkvIntEditSlider.h"
#include "qkv/QkvIntNullValidator.h"

#include "testsupport/widgets/TestApplication.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFocusEvent>
#include <QImage>
#include <QIntValidator>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <clocale>
#include <functional>

#include <gtest/gtest.h>

namespace {

bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 3000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QTest::qWait(5);
    }
    return true;
}

// A move with the button of the drag held, delivered as the window system
// would deliver it.
void moveTo(QWidget* widget, int x, Qt::MouseButton held)
{
    const QPointF pos(x, widget->height() / 2);
    QMouseEvent move(QEvent::MouseMove, pos, widget->mapToGlobal(pos), Qt::NoButton, held, Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
}

int midY(QWidget* widget)
{
    return widget->height() / 2;
}

void press(QWidget* widget, int x, Qt::MouseButton button = Qt::LeftButton)
{
    QTest::mousePress(widget, button, Qt::NoModifier, QPoint(x, midY(widget)));
}

void release(QWidget* widget, int x, Qt::MouseButton button = Qt::LeftButton)
{
    QTest::mouseRelease(widget, button, Qt::NoModifier, QPoint(x, midY(widget)));
}

// Waits until the press has become a drag (the cursor turns into the
// horizontal resize arrow when the click time is over).
bool waitForDrag(QWidget* widget)
{
    return waitUntil([widget] { return widget->cursor().shape() == Qt::SizeHorCursor; });
}

void typeAndCommit(QLineEdit* field, const QString& typed)
{
    field->selectAll();
    QTest::keyClicks(field, typed);
    QTest::keyClick(field, Qt::Key_Return);
}

class EditSliderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        testApplication();
        window_ = new QWidget;
        auto* layout = new QVBoxLayout(window_);
        intField_ = new QkvIntEditSlider(window_);
        floatField_ = new QkvFloatEditSlider(window_);
        other_ = new QLineEdit(window_);
        for (QLineEdit* field : {static_cast<QLineEdit*>(intField_), static_cast<QLineEdit*>(floatField_), other_}) {
            field->setFixedWidth(100);
            layout->addWidget(field);
        }
        window_->show();
        window_->activateWindow();
        (void)QTest::qWaitForWindowExposed(window_);
    }

    void TearDown() override
    {
        QkvEditSlider::calculatorIconEnabled_ = false;
        QkvDialog::execHook_ = nullptr;
        delete window_;
    }

    QWidget* window_ = nullptr;
    QkvIntEditSlider* intField_ = nullptr;
    QkvFloatEditSlider* floatField_ = nullptr;
    QLineEdit* other_ = nullptr;
};

TEST_F(EditSliderTest, ShortClickSelectsTheWholeTextAndSignalsNothing)
{
    intField_->setValue(4321);
    intField_->setCursorPosition(0);
    QSignalSpy values(intField_, qOverload<int>(&QkvIntEditSlider::valueChanged));
    QSignalSpy returns(intField_, &QLineEdit::returnPressed);

    press(intField_, 30);
    // Moves while the click time runs step nothing, however far.
    moveTo(intField_, 90, Qt::LeftButton);
    moveTo(intField_, 2, Qt::LeftButton);
    release(intField_, 2);

    EXPECT_EQ(intField_->selectedText(), "4321");
    EXPECT_EQ(intField_->text(), "4321");
    EXPECT_EQ(values.count(), 0);
    EXPECT_EQ(returns.count(), 0);
    EXPECT_TRUE(intField_->hasFocus());
    EXPECT_EQ(intField_->cursor().shape(), Qt::IBeamCursor);
}

TEST_F(EditSliderTest, DragStepsOncePerMoveOfAtLeastFivePixels)
{
    intField_->setValue(10);
    QSignalSpy values(intField_, qOverload<int>(&QkvIntEditSlider::valueChanged));
    QSignalSpy returns(intField_, &QLineEdit::returnPressed);

    QElapsedTimer held;
    held.start();
    press(intField_, 20);
    QTest::qWait(100);
    moveTo(intField_, 60, Qt::LeftButton);
    if (held.elapsed() < 180) { // not when the machine stalled past the click time
        EXPECT_EQ(intField_->value(), 10);
    }
    moveTo(intField_, 20, Qt::LeftButton);
    ASSERT_TRUE(waitForDrag(intField_));
    // The click time is 200 ms (timers may fire up to 5 % early).
    EXPECT_GE(held.elapsed(), 190);
    intField_->setValue(10);
    values.clear();

    moveTo(intField_, 32, Qt::LeftButton); // 12 pixels: still one step
    EXPECT_EQ(intField_->value(), 11);
    moveTo(intField_, 36, Qt::LeftButton); // 4 beyond the step position
    EXPECT_EQ(intField_->value(), 11);
    moveTo(intField_, 37, Qt::LeftButton); // 5 beyond it
    EXPECT_EQ(intField_->value(), 12);
    moveTo(intField_, 33, Qt::LeftButton); // 4 back
    EXPECT_EQ(intField_->value(), 12);
    moveTo(intField_, 32, Qt::LeftButton); // 5 back: down
    EXPECT_EQ(intField_->value(), 11);

    ASSERT_EQ(values.count(), 3);
    EXPECT_EQ(values.at(0).at(0).toInt(), 11);
    EXPECT_EQ(values.at(1).at(0).toInt(), 12);
    EXPECT_EQ(values.at(2).at(0).toInt(), 11);
    EXPECT_EQ(returns.count(), 0);

    release(intField_, 32);
    EXPECT_EQ(returns.count(), 1); // the dragged value, as entered
    EXPECT_TRUE(intField_->selectedText().isEmpty());
    EXPECT_EQ(intField_->cursor().shape(), Qt::IBeamCursor);

    // Idle again: the next quick click is a click, not a drag.
    press(intField_, 20);
    moveTo(intField_, 60, Qt::LeftButton);
    release(intField_, 60);
    EXPECT_EQ(intField_->value(), 11);
    EXPECT_EQ(intField_->selectedText(), "11");
    EXPECT_EQ(returns.count(), 1);
}

TEST_F(EditSliderTest, HoldingWithoutMovingReportsTheValueUnchanged)
{
    floatField_->setValue(1.5f);
    QSignalSpy values(floatField_, qOverload<float>(&QkvFloatEditSlider::valueChanged));
    QSignalSpy returns(floatField_, &QLineEdit::returnPressed);

    press(floatField_, 40);
    ASSERT_TRUE(waitForDrag(floatField_));
    release(floatField_, 40);

    EXPECT_EQ(returns.count(), 1);
    EXPECT_EQ(values.count(), 0);
    EXPECT_EQ(floatField_->text(), "1.500000");
    EXPECT_TRUE(floatField_->selectedText().isEmpty());
}

TEST_F(EditSliderTest, DragStopsAtTheBoundWithoutFurtherSignals)
{
    intField_->setMinimum(0);
    intField_->setMaximum(10);
    intField_->setValue(9);
    QSignalSpy values(intField_, qOverload<int>(&QkvIntEditSlider::valueChanged));

    press(intField_, 10);
    ASSERT_TRUE(waitForDrag(intField_));
    for (int x = 20; x <= 60; x += 10)
        moveTo(intField_, x, Qt::LeftButton);
    release(intField_, 60);

    EXPECT_EQ(intField_->value(), 10);
    ASSERT_EQ(values.count(), 1);
    EXPECT_EQ(values.at(0).at(0).toInt(), 10);
}

TEST_F(EditSliderTest, MiddleButtonStepsByTheLargeStep)
{
    struct Case
    {
        QkvEditSlider* field;
        std::function<void()> setLarge;
        QString start;
        QString afterUp;
    };
    const Case cases[] = {
        {intField_, [] {}, "5", "6"},             // default large step 1
        {intField_, [this] { intField_->setLargeStep(25); }, "5", "30"},
        {floatField_, [] {}, "0.500000", "0.600000"}, // default 0.1
        {floatField_, [this] { floatField_->setLargeStep(2.5f); }, "0.500000", "3.000000"},
    };
    for (const Case& c : cases) {
        c.setLarge();
        c.field->setValueFromText(c.start);
        press(c.field, 20, Qt::MiddleButton);
        ASSERT_TRUE(waitForDrag(c.field));
        moveTo(c.field, 30, Qt::MiddleButton);
        EXPECT_EQ(c.field->text(), c.afterUp);
        moveTo(c.field, 20, Qt::MiddleButton);
        EXPECT_EQ(c.field->text(), c.start);
        // Another button's release does not end the drag.
        release(c.field, 20, Qt::LeftButton);
        moveTo(c.field, 30, Qt::MiddleButton);
        EXPECT_EQ(c.field->text(), c.afterUp);
        release(c.field, 30, Qt::MiddleButton);
    }
}

TEST_F(EditSliderTest, RightButtonAndReadOnlyFieldsDoNotDrag)
{
    intField_->setValue(3);
    press(intField_, 20, Qt::RightButton);
    EXPECT_FALSE(intField_->hasMouseTracking());
    release(intField_, 20, Qt::RightButton);
    EXPECT_FALSE(intField_->hasMouseTracking());

    intField_->deselect();
    intField_->setReadOnly(true);
    press(intField_, 20);
    EXPECT_FALSE(intField_->hasMouseTracking());
    QTest::qWait(250);
    moveTo(intField_, 60, Qt::LeftButton);
    release(intField_, 60);
    EXPECT_EQ(intField_->value(), 3);
    EXPECT_TRUE(intField_->selectedText().isEmpty());
}

TEST_F(EditSliderTest, IntSetValueClampsAndSignalsOnlyChanges)
{
    QkvIntEditSlider field(-5, 5);
    QSignalSpy values(&field, qOverload<int>(&QkvIntEditSlider::valueChanged));
    field.setValue(3);
    field.setValue(3);
    field.setValue(99);
    field.setValue(7); // clamps to 5 again: no change
    field.setValue(INT_MIN);
    ASSERT_EQ(values.count(), 3);
    EXPECT_EQ(values.at(0).at(0).toInt(), 3);
    EXPECT_EQ(values.at(1).at(0).toInt(), 5);
    EXPECT_EQ(values.at(2).at(0).toInt(), -5);
    EXPECT_EQ(field.text(), "-5");

    // Bounds do not clamp the text already there.
    field.setMinimum(0);
    EXPECT_EQ(field.text(), "-5");
    EXPECT_EQ(field.value(), -5);
}

TEST_F(EditSliderTest, IntValueFromTextTruncatesTowardZero)
{
    struct Case
    {
        const char* text;
        const char* shown;
    };
    const Case cases[] = {
        {"2.9", "2"}, {"-2.9", "-2"}, {"1e3", "1000"}, {"7", "7"}, {"3e10", "2147483647"}, {"-3e10", "-2147483648"},
    };
    for (const Case& c : cases) {
        QkvIntEditSlider field;
        field.setValueFromText(c.text);
        EXPECT_EQ(field.text(), c.shown) << c.text;
    }

    // Text that does not read as a number changes nothing.
    QkvIntEditSlider field;
    field.setValue(8);
    for (const char* text : {"", "abc", "nan"})
        field.setValueFromText(text);
    EXPECT_EQ(field.text(), "8");
    EXPECT_EQ(QkvIntEditSlider("12x").value(), 0);
}

TEST_F(EditSliderTest, StepsNearTheEndsOfTheIntRangeDoNotWrap)
{
    QkvIntEditSlider field;
    field.setValue(INT_MAX - 1);
    field.setLargeStep(100);
    field.largeStepUp();
    EXPECT_EQ(field.value(), INT_MAX);
    field.setValue(INT_MIN + 1);
    field.largeStepDown();
    EXPECT_EQ(field.value(), INT_MIN);
}

TEST_F(EditSliderTest, FloatSetValueFormatsWithPrecision)
{
    QkvFloatEditSlider field(-10.0f, 10.0f);
    QSignalSpy values(&field, qOverload<float>(&QkvFloatEditSlider::valueChanged));

    field.setValue(-0.0000004f);
    EXPECT_EQ(field.text(), "0.000000");
    ASSERT_EQ(values.count(), 1);
    EXPECT_EQ(values.takeFirst().at(0).toFloat(), 0.0f);

    field.setValue(2.27f);
    EXPECT_EQ(field.text(), "2.270000");
    field.setPrecision(1);
    EXPECT_EQ(field.text(), "2.3");
    field.setPrecision(3); // from the value as shown
    EXPECT_EQ(field.text(), "2.300");
    field.setValue(1e6f);
    EXPECT_EQ(field.text(), "10.000");
    field.setValue(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(field.text(), "10.000");
    values.clear();
    field.setValue(10.0001f); // same text after rounding and clamping
    EXPECT_EQ(values.count(), 0);

    field.setValueFromText("-3.75");
    EXPECT_EQ(field.text(), "-3.750");
    EXPECT_FLOAT_EQ(field.value(), -3.75f);
}

TEST_F(EditSliderTest, RangeTextsForTheCalculator)
{
    QkvIntEditSlider openInt;
    EXPECT_TRUE(openInt.minimumText().isEmpty());
    EXPECT_TRUE(openInt.maximumText().isEmpty());
    QkvIntEditSlider closedInt(-3, 250);
    EXPECT_EQ(closedInt.minimumText(), "-3");
    EXPECT_EQ(closedInt.maximumText(), "250");
    EXPECT_FALSE(closedInt.isFloat());

    QkvFloatEditSlider openFloat;
    EXPECT_TRUE(openFloat.minimumText().isEmpty());
    EXPECT_TRUE(openFloat.maximumText().isEmpty());
    QkvFloatEditSlider closedFloat(0.125f, 1234567.0f);
    EXPECT_EQ(closedFloat.minimumText(), "0.125");
    EXPECT_EQ(closedFloat.maximumText(), "1.23457e+06");
    EXPECT_TRUE(closedFloat.isFloat());
}

TEST_F(EditSliderTest, TypedValuesAreClampedAndCommittedOnReturn)
{
    intField_->setMinimum(0);
    intField_->setMaximum(10);
    intField_->setValue(3);
    intField_->setFocus();
    QSignalSpy values(intField_, qOverload<int>(&QkvIntEditSlider::valueChanged));
    QSignalSpy returns(intField_, &QLineEdit::returnPressed);

    typeAndCommit(intField_, "50");
    EXPECT_EQ(intField_->text(), "10");
    ASSERT_EQ(values.count(), 1);
    EXPECT_EQ(values.at(0).at(0).toInt(), 10);
    EXPECT_EQ(returns.count(), 1);

    typeAndCommit(intField_, "7");
    EXPECT_EQ(intField_->text(), "7");
    ASSERT_EQ(values.count(), 2);
    EXPECT_EQ(values.at(1).at(0).toInt(), 7);
    EXPECT_EQ(returns.count(), 2);

    // Typing the same value again is no change.
    typeAndCommit(intField_, "07");
    EXPECT_EQ(intField_->text(), "7");
    EXPECT_EQ(values.count(), 2);
    EXPECT_EQ(returns.count(), 3);

    floatField_->setMaximum(1.0f);
    floatField_->setValue(0.25f);
    floatField_->setFocus();
    QSignalSpy floatValues(floatField_, qOverload<float>(&QkvFloatEditSlider::valueChanged));
    typeAndCommit(floatField_, "4.5");
    EXPECT_EQ(floatField_->text(), "1.000000");
    ASSERT_EQ(floatValues.count(), 1);
    EXPECT_EQ(floatValues.at(0).at(0).toFloat(), 1.0f);
}

TEST_F(EditSliderTest, FocusOutCommitsTypedText)
{
    intField_->setMinimum(-100);
    intField_->setMaximum(100);
    intField_->setValue(3);
    intField_->setFocus();
    QSignalSpy values(intField_, qOverload<int>(&QkvIntEditSlider::valueChanged));
    QSignalSpy returns(intField_, &QLineEdit::returnPressed);

    intField_->selectAll();
    QTest::keyClicks(intField_, "-42");
    EXPECT_EQ(values.count(), 0); // typing alone commits nothing
    QFocusEvent tabOut(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(intField_, &tabOut);
    ASSERT_EQ(values.count(), 1);
    EXPECT_EQ(values.at(0).at(0).toInt(), -42);
    EXPECT_EQ(returns.count(), 1);

    // The context menu takes the focus only for a moment: no commit.
    intField_->selectAll();
    QTest::keyClicks(intField_, "5");
    QFocusEvent popupOut(QEvent::FocusOut, Qt::PopupFocusReason);
    QApplication::sendEvent(intField_, &popupOut);
    EXPECT_EQ(values.count(), 1);
    EXPECT_EQ(intField_->text(), "5");

    // Unreadable text goes back to the last value; an empty field stays empty.
    intField_->selectAll();
    QTest::keyClicks(intField_, "-");
    QApplication::sendEvent(intField_, &tabOut);
    EXPECT_EQ(intField_->text(), "-42");
    EXPECT_EQ(values.count(), 1);
    intField_->selectAll();
    QTest::keyClick(intField_, Qt::Key_Delete);
    QApplication::sendEvent(intField_, &tabOut);
    EXPECT_EQ(intField_->text(), "");
    EXPECT_EQ(values.count(), 1);

    // A focus change with nothing typed leaves the text as it is.
    intField_->setValue(9);
    values.clear();
    QApplication::sendEvent(intField_, &tabOut);
    EXPECT_EQ(values.count(), 0);
    EXPECT_EQ(intField_->text(), "9");
}

// Runs the calculator without a modal loop: types an expression and accepts
// or rejects.
struct CalculatorScript
{
    static inline QString expression;
    static inline int result = QDialog::Accepted;
    static inline int runs = 0;
    static int run(QkvDialog* dialog)
    {
        ++runs;
        if (auto* calculator = qobject_cast<QkvCalculator*>(dialog)) {
            if (auto* field = calculator->findChild<QLineEdit*>())
                field->setText(expression);
        }
        return result;
    }
};

class RecordingIntEditSlider : public QkvIntEditSlider
{
public:
    using QkvIntEditSlider::QkvIntEditSlider;
    QkvCalculator* createCalculator(const QString& text, const QString& minimumText, const QString& maximumText,
                                    bool isFloat, QWidget* parent) override
    {
        arguments = {text, minimumText, maximumText, isFloat ? "float" : "int"};
        return QkvIntEditSlider::createCalculator(text, minimumText, maximumText, isFloat, parent);
    }
    QStringList arguments;
};

TEST_F(EditSliderTest, CalculatorIconOpensTheCalculatorOnlyWhenEnabled)
{
    auto* field = new RecordingIntEditSlider(0, 100, window_);
    field->setFixedWidth(100);
    window_->layout()->addWidget(field);
    field->show();
    field->setValue(12);
    QkvDialog::execHook_ = &CalculatorScript::run;
    CalculatorScript::expression = "12*2";
    CalculatorScript::result = QDialog::Accepted;
    CalculatorScript::runs = 0;

    // Switched off: the rightmost columns are an ordinary part of the field.
    press(field, 95);
    release(field, 95);
    EXPECT_EQ(CalculatorScript::runs, 0);
    EXPECT_EQ(field->selectedText(), "12");

    QkvEditSlider::calculatorIconEnabled_ = true;
    QSignalSpy values(field, qOverload<int>(&QkvIntEditSlider::valueChanged));
    QSignalSpy returns(field, &QLineEdit::returnPressed);
    press(field, 86); // left of the icon: a click
    release(field, 86);
    EXPECT_EQ(CalculatorScript::runs, 0);

    press(field, 87); // the icon's first column
    EXPECT_EQ(CalculatorScript::runs, 1);
    EXPECT_EQ(field->arguments, QStringList({"12", "0", "100", "int"}));
    EXPECT_EQ(field->text(), "24");
    ASSERT_EQ(values.count(), 1);
    EXPECT_EQ(values.at(0).at(0).toInt(), 24);
    EXPECT_EQ(returns.count(), 1);
    EXPECT_TRUE(field->findChildren<QkvCalculator*>().isEmpty()); // deleted after use

    // The release of that press does nothing more.
    field->deselect();
    release(field, 87);
    EXPECT_EQ(returns.count(), 1);
    EXPECT_TRUE(field->selectedText().isEmpty());
    EXPECT_FALSE(field->hasMouseTracking());
}

TEST_F(EditSliderTest, ContextMenuEndsWithTheCalculator)
{
    floatField_->setMinimum(0.0f);
    floatField_->setMaximum(1.0f);
    floatField_->setValue(0.5f);
    QkvDialog::execHook_ = &CalculatorScript::run;
    CalculatorScript::runs = 0;
    QSignalSpy values(floatField_, qOverload<float>(&QkvFloatEditSlider::valueChanged));
    QSignalSpy returns(floatField_, &QLineEdit::returnPressed);

    std::unique_ptr<QMenu> menu(floatField_->createContextMenu());
    const QList<QAction*> actions = menu->actions();
    ASSERT_GE(actions.size(), 3);
    EXPECT_TRUE(actions.at(actions.size() - 2)->isSeparator());
    QAction* calculator = actions.last();
    EXPECT_EQ(calculator->text(), "Calculator");

    CalculatorScript::expression = "1/4";
    CalculatorScript::result = QDialog::Rejected;
    calculator->trigger();
    EXPECT_EQ(CalculatorScript::runs, 1);
    EXPECT_EQ(floatField_->text(), "0.500000");
    EXPECT_EQ(values.count(), 0);
    EXPECT_EQ(returns.count(), 0);

    CalculatorScript::result = QDialog::Accepted;
    calculator->trigger();
    EXPECT_EQ(floatField_->text(), "0.250000");
    ASSERT_EQ(values.count(), 1);
    EXPECT_EQ(returns.count(), 1);
}

TEST_F(EditSliderTest, CalculatorIconIsDrawnAtTheRightEnd)
{
    auto pixelAt = [](QWidget* w, int x, int y) { return w->grab().toImage().pixel(x, y) & 0xFFFFFF; };
    const int x = intField_->width() - 11 + 3; // middle column of the icon
    const int y = 4 + 1;                       // its second row: all ink

    QkvEditSlider::calculatorIconEnabled_ = false;
    EXPECT_NE(pixelAt(intField_, x, y), 0xA5A5A5u);

    QkvEditSlider::calculatorIconEnabled_ = true;
    EXPECT_EQ(pixelAt(intField_, x, y), 0xA5A5A5u);
    EXPECT_EQ(pixelAt(intField_, x, y + 1), 0x393839u); // display window
    intField_->setReadOnly(true);
    EXPECT_EQ(pixelAt(intField_, x, y), 0x555555u);
}

TEST_F(EditSliderTest, ValidatorsReadNumbersTheSameUnderAGermanLocale)
{
    const char* saved = std::setlocale(LC_ALL, nullptr);
    const std::string savedLocale = saved ? saved : "C";
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr);
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));

    QkvFloatEditSlider floatField;
    QkvIntEditSlider intField;
    struct Case
    {
        QLineEdit* field;
        QString text;
        QValidator::State expected;
    };
    const Case cases[] = {
        {&floatField, "2.5", QValidator::Acceptable},
        {&floatField, "2,5", QValidator::Invalid},
        {&intField, "1000", QValidator::Acceptable},
        {&intField, "1.000", QValidator::Invalid},
    };
    for (const Case& c : cases) {
        QString text = c.text;
        int pos = 0;
        EXPECT_EQ(c.field->validator()->validate(text, pos), c.expected) << c.text.toStdString();
    }
    floatField.setValue(2.5f);
    EXPECT_EQ(floatField.text(), "2.500000");
    EXPECT_FLOAT_EQ(floatField.value(), 2.5f);
    floatField.setMaximum(1234.5f);
    EXPECT_EQ(floatField.maximumText(), "1234.5");

    QLocale::setDefault(QLocale::c());
    std::setlocale(LC_ALL, savedLocale.c_str());
}

TEST(IntNullValidator, EmptyIsAcceptableElseAsTheIntegerValidator)
{
    QkvIntNullValidator nullValidator;
    QIntValidator plain;
    QkvIntNullValidator rangedNull;
    rangedNull.setRange(0, 100);
    QIntValidator ranged(0, 100);

    QString empty;
    int pos = 0;
    EXPECT_EQ(nullValidator.validate(empty, pos), QValidator::Acceptable);
    QString emptyRanged = "";
    EXPECT_EQ(rangedNull.validate(emptyRanged, pos), QValidator::Acceptable);

    for (const char* s : {"12", "-", "1x", "-7", "500", "99", " "}) {
        QString a = s, b = s, c = s, d = s;
        int p1 = 0, p2 = 0, p3 = 0, p4 = 0;
        EXPECT_EQ(nullValidator.validate(a, p1), plain.validate(b, p2)) << s;
        EXPECT_EQ(rangedNull.validate(c, p3), ranged.validate(d, p4)) << s;
    }
}

} // namespace
