#include "qkv/QkvAlphaNumValidator.h"
#include "qkv/QkvByteValidator.h"
#include "qkv/QkvEmptyIntValidator.h"

#include <QLocale>

#include <clocale>
#include <string>

#include <gtest/gtest.h>

namespace {

struct Case
{
    QString text;
    QValidator::State expected;
};

void expectAll(const QValidator& validator, std::initializer_list<Case> cases)
{
    for (const Case& c : cases) {
        QString text = c.text;
        int position = static_cast<int>(text.size());
        EXPECT_EQ(validator.validate(text, position), c.expected) << c.text.toStdString();
        EXPECT_EQ(text, c.text); // validation never rewrites the text
    }
}

TEST(AlphaNumValidator, LettersNumbersAndJoinersOnly)
{
    QkvAlphaNumValidator validator;
    expectAll(validator, {
                             {"Shot_01 (final)", QValidator::Acceptable},
                             {"", QValidator::Acceptable},
                             {"[take]{2}-b", QValidator::Acceptable},
                             {QString::fromUtf8("Straße"), QValidator::Acceptable},
                             {QString::fromUtf8("日本"), QValidator::Acceptable},
                             // Letter and number categories beyond the usual ones.
                             {QString::fromUtf8("Ⅻ²ǅʰ"), QValidator::Acceptable},
                             // A letter outside the basic plane (a surrogate pair).
                             {QString::fromUtf8("𝒜bc"), QValidator::Acceptable},
                             {"a/b", QValidator::Invalid},
                             {"name.ext", QValidator::Invalid},
                             {"x:y", QValidator::Invalid},
                             {"a;b", QValidator::Invalid},
                             {"..", QValidator::Invalid},
                             {"a\\b", QValidator::Invalid},
                             {"tab\there", QValidator::Invalid},
                             {QString::fromUtf8("smile😀"), QValidator::Invalid},
                         });

    // A lone surrogate is no character.
    QString broken = QStringLiteral("ab");
    broken.append(QChar(0xD835));
    int position = 0;
    EXPECT_EQ(validator.validate(broken, position), QValidator::Invalid);
    broken = QString(QChar(0xDC00)) + "x";
    EXPECT_EQ(validator.validate(broken, position), QValidator::Invalid);
}

TEST(ByteValidator, NumberSpacesAndUnit)
{
    QkvByteValidator whole(nullptr, false);
    expectAll(whole, {
                         {"", QValidator::Acceptable},
                         {"512", QValidator::Acceptable},
                         {"20mb", QValidator::Acceptable},
                         {"3 b", QValidator::Acceptable},
                         {"2 Gb", QValidator::Acceptable},
                         {"16 pb", QValidator::Acceptable},
                         {"16 Pb", QValidator::Acceptable},
                         {"1  eb", QValidator::Acceptable},
                         {"2 G", QValidator::Intermediate}, // a "b" can still follow
                         {"2.5 Gb", QValidator::Invalid},
                         {"1.5 GB", QValidator::Invalid},
                         {"4 kB", QValidator::Invalid},
                         {"10 Mbytes", QValidator::Invalid},
                         {"1,5 Gb", QValidator::Invalid},
                         {"2 Xb", QValidator::Invalid},
                         {"Gb 2", QValidator::Invalid},
                         {QString::fromUtf8("٣ Gb"), QValidator::Invalid}, // digits of other scripts
                     });

    QkvByteValidator decimals(nullptr, true);
    expectAll(decimals, {
                            {"2.", QValidator::Acceptable},
                            {"1.5 Gb", QValidator::Acceptable},
                            {".5", QValidator::Acceptable},
                            {"2.5 G", QValidator::Intermediate},
                            {"1.5 GB", QValidator::Invalid},
                            {"1.2.3", QValidator::Invalid},
                            {"1,5 Gb", QValidator::Invalid},
                        });
}

TEST(EmptyIntValidator, IntegerOrNothing)
{
    QkvEmptyIntValidator validator;
    expectAll(validator, {
                             {"", QValidator::Acceptable},
                             {QString(), QValidator::Acceptable},
                             {"12", QValidator::Acceptable},
                             {"-40", QValidator::Acceptable},
                             {"-", QValidator::Invalid},
                             {"1x", QValidator::Invalid},
                             {"99999999999", QValidator::Invalid},
                         });

    // What the integer validator only calls Intermediate is refused.
    validator.setRange(10, 50);
    expectAll(validator, {
                             {"30", QValidator::Acceptable},
                             {"5", QValidator::Invalid},
                             {"75", QValidator::Invalid},
                             {"", QValidator::Acceptable},
                         });
}

TEST(EmptyIntValidator, GroupSeparatorsRefusedUnderAGermanLocale)
{
    const char* saved = std::setlocale(LC_ALL, nullptr);
    const std::string savedLocale = saved ? saved : "C";
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr);
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));

    QkvEmptyIntValidator validator;
    expectAll(validator, {
                             {"1000", QValidator::Acceptable},
                             {"1.000", QValidator::Invalid},
                         });

    QLocale::setDefault(QLocale::c());
    std::setlocale(LC_ALL, savedLocale.c_str());
}

} // namespace
