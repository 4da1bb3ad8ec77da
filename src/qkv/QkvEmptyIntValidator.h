#pragma once

#include <QIntValidator>

// An integer or nothing at all: an empty field means that no value is set.
// Anything the integer validator would only call Intermediate (a lone minus
// sign, a number outside the range) is refused.
class QkvEmptyIntValidator : public QIntValidator
{
    Q_OBJECT

public:
    explicit QkvEmptyIntValidator(QObject* parent = nullptr);

    State validate(QString& text, int& position) const override;
};
