#pragma once

#include <QRegularExpression>
#include <QValidator>

// Checks a typed timecode of 24-hour day time: HH:MM:SS:FF with frames up to
// 59, or the drop-frame form HH;MM;SS;FF with frames up to 29, where the
// labels that drop-frame counting skips (frames 00 and 01 of the first second
// of every minute not divisible by ten) are refused. Text that can still grow
// into a timecode is Intermediate. There is no fix-up.
class QkvTimecodeValidator : public QValidator
{
public:
    explicit QkvTimecodeValidator(QObject* parent = nullptr);

    State validate(QString& text, int& position) const override;

private:
    QRegularExpression complete_;
    QRegularExpression partial_;
};
