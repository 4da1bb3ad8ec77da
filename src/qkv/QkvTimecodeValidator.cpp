#include "qkv/QkvTimecodeValidator.h"

QkvTimecodeValidator::QkvTimecodeValidator(QObject* parent)
    : QValidator(parent),
      complete_(QStringLiteral("^((2[0-3]|[10]\\d);[0-5]\\d;[0-5]\\d;[012]\\d"
                               "|(2[0-3]|[10]\\d):[0-5]\\d:[0-5]\\d:[0-5]\\d)$")),
      // Every digit optional, for text still being typed.
      partial_(QStringLiteral("^((2[0-3]|[10]?\\d?);[0-5]?\\d?;[0-5]?\\d?;[012]?\\d?"
                              "|(2[0-3]|[10]\\d?):[0-5]?\\d?:[0-5]?\\d?:[0-5]?\\d?)$"))
{
}

QValidator::State QkvTimecodeValidator::validate(QString& text, int& position) const
{
    const qsizetype length = text.size();

    // "$" also matches before a final line feed, so a match only counts when
    // it covers the whole text.
    QRegularExpressionMatch match = complete_.match(text, 0, QRegularExpression::PartialPreferCompleteMatch);
    if (match.hasMatch() && match.capturedLength(0) == length) {
        if (text.at(4) == QLatin1Char('0'))
            return Acceptable; // every tenth minute keeps all its frames
        if (text.at(5) != QLatin1Char(';'))
            return Acceptable; // not drop-frame
        if (text.at(6) != QLatin1Char('0') || text.at(7) != QLatin1Char('0'))
            return Acceptable;
        if (text.at(9) != QLatin1Char('0'))
            return Acceptable;
        if (text.at(10) == QLatin1Char('0') || text.at(10) == QLatin1Char('1'))
            return Invalid;
        return Acceptable;
    }

    // The beginning of a complete timecode (the empty text included).
    if (length == 0 || (match.hasPartialMatch() && match.capturedLength(0) == length))
        return Intermediate;

    QRegularExpressionMatch partialMatch = partial_.match(text);
    if (partialMatch.hasMatch() && partialMatch.capturedLength(0) == length)
        return Intermediate;

    position = static_cast<int>(length);
    return Invalid;
}
