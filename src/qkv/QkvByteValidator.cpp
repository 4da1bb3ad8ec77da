#include "qkv/QkvByteValidator.h"

QkvByteValidator::QkvByteValidator(QObject* parent, bool allowDecimals)
    : QRegularExpressionValidator(parent)
{
    // [0-9] rather than \d: \d would also take digits of other scripts.
    QString pattern = QStringLiteral("[0-9]*");
    if (allowDecimals)
        pattern += QStringLiteral("(\\.[0-9]*)?");
    pattern += QStringLiteral(" *([KMGTPEkmgtpe]?b)?");
    setRegularExpression(QRegularExpression(pattern));
}
