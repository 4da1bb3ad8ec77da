#include "qkv/QkvIntNullValidator.h"

#include <QLocale>

QkvIntNullValidator::QkvIntNullValidator(QObject* parent)
    : QIntValidator(parent)
{
    // Fields are read as C numbers; the user's locale would let group
    // separators ("1.000") through.
    QLocale c = QLocale::c();
    c.setNumberOptions(QLocale::RejectGroupSeparator | QLocale::OmitGroupSeparator);
    setLocale(c);
}

QValidator::State QkvIntNullValidator::validate(QString& text, int& position) const
{
    if (text.isEmpty())
        return Acceptable;
    return QIntValidator::validate(text, position);
}
