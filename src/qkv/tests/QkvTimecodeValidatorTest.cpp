#include "qkv/QkvTimecodeValidator.h"

#include <gtest/gtest.h>

namespace {

struct Case
{
    const char* text;
    QValidator::State expected;
};

class TimecodeValidatorTest : public ::testing::TestWithParam<Case>
{
};

TEST_P(TimecodeValidatorTest, Validates)
{
    QkvTimecodeValidator validator;
    QString text = QString::fromLatin1(GetParam().text);
    int position = 0;
    EXPECT_EQ(validator.validate(text, position), GetParam().expected) << GetParam().text;
    EXPECT_EQ(text, QString::fromLatin1(GetParam().text)); // no fix-up
}

INSTANTIATE_TEST_SUITE_P(
    Complete, TimecodeValidatorTest,
    ::testing::Values(Case{"10:20:30:45", QValidator::Acceptable}, Case{"23:59:59:59", QValidator::Acceptable},
                      Case{"00:00:00:00", QValidator::Acceptable},
                      // Drop-frame labels run to 29 only.
                      Case{"10;20;30;45", QValidator::Invalid}, Case{"10;20;30;29", QValidator::Acceptable},
                      Case{"24:00:00:00", QValidator::Invalid}, Case{"12:60:00:00", QValidator::Invalid},
                      // Separators are not mixed.
                      Case{"10:20;30:00", QValidator::Invalid},
                      // A line feed after a complete timecode is not part of one.
                      Case{"10:20:30:45\n", QValidator::Invalid}));

INSTANTIATE_TEST_SUITE_P(
    DropFrame, TimecodeValidatorTest,
    ::testing::Values(Case{"00;01;00;00", QValidator::Invalid}, Case{"00;01;00;01", QValidator::Invalid},
                      Case{"00;01;00;02", QValidator::Acceptable}, Case{"00;10;00;00", QValidator::Acceptable},
                      Case{"00;01;01;00", QValidator::Acceptable}, Case{"00;01;00;10", QValidator::Acceptable},
                      Case{"13;59;00;01", QValidator::Invalid}, Case{"00;00;00;00", QValidator::Acceptable},
                      Case{"00:01:00:00", QValidator::Acceptable}));

INSTANTIATE_TEST_SUITE_P(
    BeingTyped, TimecodeValidatorTest,
    ::testing::Values(Case{"", QValidator::Intermediate}, Case{"1", QValidator::Intermediate},
                      Case{"12:", QValidator::Intermediate}, Case{"12:3", QValidator::Intermediate},
                      Case{"12;34;5", QValidator::Intermediate}, Case{"12:34:56:7", QValidator::Intermediate},
                      // Digits left out between separators.
                      Case{"1:2:3:4", QValidator::Intermediate}, Case{";;;", QValidator::Intermediate},
                      Case{"12:3a", QValidator::Invalid}, Case{"3", QValidator::Invalid},
                      Case{"12:34:56:78:", QValidator::Invalid}));

TEST(TimecodeValidator, InvalidTextMovesTheCursorToTheEnd)
{
    QkvTimecodeValidator validator;
    QString text = "12:3a";
    int position = 2;
    EXPECT_EQ(validator.validate(text, position), QValidator::Invalid);
    EXPECT_EQ(position, 5);

    text = "12:3";
    position = 2;
    EXPECT_EQ(validator.validate(text, position), QValidator::Intermediate);
    EXPECT_EQ(position, 2);
}

} // namespace
