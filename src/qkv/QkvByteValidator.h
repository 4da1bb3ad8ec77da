#pragma once

#include <QRegularExpressionValidator>

// Keeps a typed memory or disk size to digits (with a fractional part only
// when allowDecimals), any number of spaces and an optional unit: "b", or one
// of K M G T P E (either case) followed by a lower-case "b". "512", "1.5 Gb",
// "20mb" and the empty text are accepted; "1.5 GB" and "4 kB" are not.
class QkvByteValidator : public QRegularExpressionValidator
{
    Q_OBJECT

public:
    QkvByteValidator(QObject* parent, bool allowDecimals);
};
