#include "qkv/QkvAlphaNumValidator.h"

#include <QStringView>

QkvAlphaNumValidator::QkvAlphaNumValidator(QObject* parent)
    : QValidator(parent)
{
}

QValidator::State QkvAlphaNumValidator::validate(QString& text, int& /*position*/) const
{
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        char32_t code = text.at(i).unicode();
        // Letters outside the basic plane come as surrogate pairs; a lone
        // surrogate is not a character.
        if (QChar::isHighSurrogate(code)) {
            if (i + 1 >= n || !text.at(i + 1).isLowSurrogate())
                return Invalid;
            code = QChar::surrogateToUcs4(text.at(i).unicode(), text.at(i + 1).unicode());
            ++i;
        } else if (QChar::isLowSurrogate(code)) {
            return Invalid;
        }
        if (QChar::isLetterOrNumber(code))
            continue;
        switch (code) {
        case U' ':
        case U'(':
        case U')':
        case U'[':
        case U']':
        case U'{':
        case U'}':
        case U'_':
        case U'-':
            continue;
        default:
            return Invalid;
        }
    }
    return Acceptable;
}
