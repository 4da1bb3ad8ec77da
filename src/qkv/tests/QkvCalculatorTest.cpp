#include "qkv/QkvCalculator.h"
#include "qkv/QkvCalculatorButton.h"

#include "utils/KvAssert.h"

#include "testsupport/widgets/TestApplication.h"

#include <QApplication>
#include <QGridLayout>
#include <QImage>
#include <QPixmap>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <ostream>
#include <string>

inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {

// What the user sees of a calculator, and its keys.
class Keypad
{
public:
    Keypad(const QString& start, const QString& min, const QString& max, bool isFloat)
        : calc(start, min, max, isFloat)
    {
        calc.show();
    }

    QPushButton* key(const QString& label)
    {
        for (QPushButton* b : calc.findChildren<QPushButton*>())
            if (b->text() == label)
                return b;
        ADD_FAILURE() << "no key " << label.toStdString();
        return nullptr;
    }
    void press(const QStringList& labels)
    {
        for (const QString& l : labels)
            QTest::mouseClick(key(l), Qt::LeftButton);
    }
    QLineEdit* field() { return calc.findChild<QLineEdit*>(); }
    QString expression() { return field()->text(); }
    void type(const QString& text) { field()->setText(text); }
    bool enterEnabled() { return key(QStringLiteral("ENT"))->isEnabled(); }

    // The label beside "Curr value:" in the information grid.
    QString result()
    {
        for (QGridLayout* grid : calc.findChildren<QGridLayout*>()) {
            for (int i = 0; i < grid->count(); ++i) {
                auto* label = qobject_cast<QLabel*>(grid->itemAt(i)->widget());
                if (!label || label->text() != QStringLiteral("Curr value:"))
                    continue;
                int row = 0, column = 0, rows = 0, columns = 0;
                grid->getItemPosition(i, &row, &column, &rows, &columns);
                if (auto* value = qobject_cast<QLabel*>(grid->itemAtPosition(row, column + 1)->widget()))
                    return value->text();
            }
        }
        ADD_FAILURE() << "no result label";
        return QString();
    }

    QkvCalculator calc;
};

TEST(QkvCalculator, StartingTextIsEvaluatedAndSelected)
{
    testApplication();
    Keypad k(QStringLiteral("12"), QStringLiteral("0"), QStringLiteral("100"), true);
    EXPECT_EQ(k.expression(), QStringLiteral("12"));
    EXPECT_EQ(k.field()->selectedText(), QStringLiteral("12"));
    EXPECT_EQ(k.result(), QStringLiteral("12"));
    EXPECT_TRUE(k.enterEnabled());
    // The information grid shows the starting value and the range.
    QStringList texts;
    for (QLabel* l : k.calc.findChildren<QLabel*>())
        texts << l->text();
    for (const char* t : {"Orig value:", "Min value:", "Max value:", "Curr value:", "0", "100"})
        EXPECT_TRUE(texts.contains(QString::fromLatin1(t))) << t;
    // A frameless modal window.
    EXPECT_TRUE(k.calc.isModal());
    EXPECT_TRUE(k.calc.windowFlags().testFlag(Qt::CustomizeWindowHint));
    EXPECT_FALSE(k.calc.windowFlags().testFlag(Qt::WindowTitleHint));
}

TEST(QkvCalculator, KeysEditTheExpression)
{
    testApplication();
    struct Case {
        const char* start;
        QStringList keys;
        const char* expression;
    };
    const Case cases[] = {
        // Operators keep the selected starting text and append.
        {"12", {"*", "2"}, "12*2"},
        {"12", {"+", "3"}, "12+3"},
        // Digits and "." replace it.
        {"12", {"7"}, "7"},
        {"12", {".", "5"}, ".5"},
        {"12", {"7", "8", "9", "4", "5", "6", "1", "2", "3", "0"}, "7894561230"},
        // Editing keys act on the starting text, not on the selection.
        {"12", {"<-"}, "1"},
        {"12", {"<-", "<-", "<-"}, ""},
        {"12", {"CLR", "4"}, "4"},
        {"5", {"+/-"}, "-5"},
        {"-5", {"+/-"}, "5"},
        {"5", {"+/-", "+/-"}, "5"},
        {"2", {"-", "3", "/", "4"}, "2-3/4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.start) + " " + c.keys.join(QLatin1Char(' ')).toStdString());
        Keypad k(QString::fromLatin1(c.start), QString(), QString(), true);
        k.press(c.keys);
        EXPECT_EQ(k.expression(), QString::fromLatin1(c.expression));
    }

    Keypad k(QStringLiteral("12"), QStringLiteral("0"), QStringLiteral("100"), true);
    k.press({QStringLiteral("*"), QStringLiteral("2")});
    EXPECT_EQ(k.result(), QStringLiteral("24"));
    EXPECT_TRUE(k.enterEnabled());
    EXPECT_TRUE(k.field()->selectedText().isEmpty());
}

TEST(QkvCalculator, ResultIsGatedByRangeWholenessAndValidity)
{
    testApplication();
    struct Case {
        const char* min;
        const char* max;
        bool isFloat;
        const char* expression;
        const char* shown;
        bool enter;
    };
    const Case cases[] = {
        {"0", "100", true, "12*2", "24", true},
        {"0", "100", true, "100", "100", true},
        {"0", "100", true, "0", "0", true},
        {"0", "100", true, "100.5", "100.5 (too large)", false},
        {"0", "100", true, "-1", "-1 (too small)", false},
        // The range checks come before the integer check.
        {"0", "100", false, "-1", "-1 (too small)", false},
        {"0", "100", false, "-0.5", "-0.5 (too small)", false},
        {"0", "100", false, "7/2", "3.5 (non-integer)", false},
        {"0", "100", false, "8/2", "4", true},
        {"", "", false, "-7/2", "-3.5 (non-integer)", false},
        {"", "", false, "3.0005", "3.0005", true}, // within 0.001 of whole
        {"", "", true, "-1e6", "-1e+06", true},
        {"-1.5", "2.5", true, "2.5", "2.5", true},
        {"-1.5", "2.5", true, "-1.6", "-1.6 (too small)", false},
        {"", "10", true, "-123456", "-123456", true},
        {"5", "", true, "1234567", "1.23457e+06", true},
        // muParser's own functions and constants.
        {"", "", true, "sqrt(16)+2^3", "12", true},
        {"", "", true, "_pi", "3.14159", true},
        {"", "", true, " ( 1 + 2 ) * 3 ", "9", true},
        // Expressions that do not parse: empty label, no entry.
        {"", "", true, "2+", "", false},
        {"", "", true, "", "", false},
        {"", "", true, "abc", "", false},
        {"", "", true, "1..2", "", false},
        {"", "", true, "(1+2", "", false},
        {"0", "100", true, "12 apples", "", false},
        // Nothing a numeric field can hold.
        {"", "", true, "1/0", "inf", false},
        {"", "", true, "-1/0", "-inf", false},
        {"", "", false, "0/0", "nan", false},
        {"", "", true, "1e39", "inf", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("min '") + c.min + "' max '" + c.max + "' " + (c.isFloat ? "float " : "int ") +
                     c.expression);
        Keypad k(QStringLiteral("1"), QString::fromLatin1(c.min), QString::fromLatin1(c.max), c.isFloat);
        k.type(QString::fromLatin1(c.expression));
        EXPECT_EQ(k.result(), QString::fromLatin1(c.shown));
        EXPECT_EQ(k.enterEnabled(), c.enter);
    }
}

TEST(QkvCalculator, InvalidStartingTextStartsWithEntryDisabled)
{
    testApplication();
    Keypad k(QStringLiteral("oops"), QString(), QString(), true);
    EXPECT_TRUE(k.result().isEmpty());
    EXPECT_FALSE(k.enterEnabled());
    k.press({QStringLiteral("4")});
    EXPECT_TRUE(k.enterEnabled());
    EXPECT_EQ(k.result(), QStringLiteral("4"));
}

TEST(QkvCalculator, ValueHasSixSignificantDigits)
{
    testApplication();
    struct Case {
        const char* expression;
        const char* value;
    };
    const Case cases[] = {
        {"1234567", "1.23457e+06"},
        {"0.1+0.2", "0.3"},
        {"2/3", "0.666667"},
        {"-12.5", "-12.5"},
        {"1e-7", "1e-07"},
        // Float narrowing only affects the displayed check, not the value.
        {"16777217", "1.67772e+07"},
    };
    for (const Case& c : cases) {
        Keypad k(QString::fromLatin1(c.expression), QString(), QString(), true);
        EXPECT_EQ(k.calc.value(), QString::fromLatin1(c.value)) << c.expression;
    }
}

TEST(QkvCalculator, ValueOfABrokenExpressionIsEmptyAndReported)
{
    testApplication();
    std::FILE* stream = std::tmpfile();
    ASSERT_NE(stream, nullptr);
    static std::FILE* assertionStream = nullptr;
    assertionStream = stream;
    kvSetAssertionStream(&assertionStream);

    Keypad broken(QStringLiteral("2+"), QString(), QString(), true);
    EXPECT_TRUE(broken.calc.value().isEmpty());
    Keypad infinite(QStringLiteral("1/0"), QString(), QString(), true);
    EXPECT_TRUE(infinite.calc.value().isEmpty());

    kvSetAssertionStream(nullptr);
    std::rewind(stream);
    char line[512] = {};
    ASSERT_NE(std::fgets(line, sizeof line, stream), nullptr);
    const std::string report(line);
    EXPECT_NE(report.find("QkvCalculator"), std::string::npos) << report;
    EXPECT_NE(report.find("QkvCalculator::value"), std::string::npos) << report;
    EXPECT_NE(report.find("Assertion 'false' failed."), std::string::npos) << report;
    std::fclose(stream);
}

TEST(QkvCalculator, EnterCancelAndReturnKey)
{
    testApplication();
    {
        Keypad k(QStringLiteral("12"), QStringLiteral("0"), QStringLiteral("100"), true);
        k.press({QStringLiteral("ENT")});
        EXPECT_EQ(k.calc.result(), QDialog::Accepted);
        EXPECT_FALSE(k.calc.isVisible());
        EXPECT_EQ(k.calc.value(), QStringLiteral("12"));
    }
    {
        Keypad k(QStringLiteral("12"), QStringLiteral("0"), QStringLiteral("100"), true);
        k.press({QStringLiteral("CAN")});
        EXPECT_EQ(k.calc.result(), QDialog::Rejected);
        EXPECT_FALSE(k.calc.isVisible());
    }
    {
        // Return in the field is a click of "ENT": refused while it is disabled.
        Keypad k(QStringLiteral("12"), QStringLiteral("0"), QStringLiteral("100"), true);
        k.type(QStringLiteral("500"));
        QTest::keyClick(k.field(), Qt::Key_Return);
        EXPECT_TRUE(k.calc.isVisible());
        EXPECT_NE(k.calc.result(), QDialog::Accepted);
        k.type(QStringLiteral("50"));
        QTest::keyClick(k.field(), Qt::Key_Return);
        EXPECT_FALSE(k.calc.isVisible());
        EXPECT_EQ(k.calc.result(), QDialog::Accepted);
        EXPECT_EQ(k.calc.value(), QStringLiteral("50"));
    }
}

TEST(QkvCalculator, KeysLookAndToolTips)
{
    testApplication();
    Keypad k(QStringLiteral("1"), QString(), QString(), true);
    const QList<QkvCalculatorButton*> keys = k.calc.findChildren<QkvCalculatorButton*>();
    EXPECT_EQ(keys.size(), 20);
    for (QkvCalculatorButton* b : keys) {
        EXPECT_EQ(b->width(), 38) << b->text().toStdString();
        EXPECT_EQ(b->focusPolicy(), Qt::NoFocus);
    }
    EXPECT_EQ(k.key(QStringLiteral("CLR"))->toolTip(), QStringLiteral("Clear"));
    EXPECT_EQ(k.key(QStringLiteral("<-"))->toolTip(), QStringLiteral("Backspace"));
    EXPECT_EQ(k.key(QStringLiteral("ENT"))->toolTip(), QStringLiteral("Enter"));
    EXPECT_EQ(k.key(QStringLiteral("CAN"))->toolTip(), QStringLiteral("Cancel"));
    EXPECT_TRUE(k.key(QStringLiteral("7"))->toolTip().isEmpty());
    EXPECT_EQ(k.calc.palette().color(k.calc.backgroundRole()), QColor(100, 100, 100));

    // Its own frame: four nested one-pixel rectangles in the foreground
    // colour, then the grey background.
    const QImage shot = k.calc.grab().toImage();
    const QRgb frame = k.calc.palette().color(k.calc.foregroundRole()).rgb();
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(shot.pixel(i, i), frame) << i;
        EXPECT_EQ(shot.pixel(shot.width() - 2 - i, shot.height() - 2 - i), frame) << i;
    }
    EXPECT_EQ(shot.pixel(4, 4), qRgb(100, 100, 100));
}

TEST(QkvCalculator, ReadsNumbersTheSameUnderAGermanLocale)
{
    testApplication();
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr);
    Keypad k(QStringLiteral("1.5*3"), QStringLiteral("0.5"), QStringLiteral("4.75"), true);
    EXPECT_EQ(k.result(), QStringLiteral("4.5"));
    EXPECT_TRUE(k.enterEnabled());
    k.type(QStringLiteral("4.8"));
    EXPECT_EQ(k.result(), QStringLiteral("4.8 (too large)"));
    EXPECT_EQ(k.calc.value(), QStringLiteral("4.8"));
    std::setlocale(LC_ALL, saved.c_str());
}

} // namespace
