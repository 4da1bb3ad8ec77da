#include "qkv/QkvEmptyIntValidator.h"

#include <QLocale>

QkvEmptyIntValidator::QkvEmptyIntValidator(QObject* parent)
    : QIntValidator(parent)
{
    // The owners read the text as a C number; the user's locale would let
    // group separators ("1.000") through.
    QLocale c = QLocale::c();
    c.setNumberOptions(QLocale::RejectGroupSeparator | QLocale::OmitGroupSeparator);
    setLocale(c);
}

QValidator::State QkvEmptyIntValidator::validate(QString& text, int& position) const
{
    if (text.isEmpty())
        return Acceptable;
    return QIntValidator::validate(text, position) == Acceptable ? Acceptable : Invalid;
}
