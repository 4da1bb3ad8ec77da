#pragma once

#include <QIntValidator>

// An integer validator that also accepts an empty field, for integer entries
// that may be left unset.
class QkvIntNullValidator : public QIntValidator
{
    Q_OBJECT

public:
    explicit QkvIntNullValidator(QObject* parent = nullptr);

    State validate(QString& text, int& position) const override;
};
