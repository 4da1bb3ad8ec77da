#pragma once

#include <QValidator>

// Keeps a typed name to Unicode letters and numbers, space and the joining
// and bracket characters ( ) [ ] { } _ - : a name that can be used as one
// component of a path on disk. Never Intermediate; the empty text is
// Acceptable.
class QkvAlphaNumValidator : public QValidator
{
public:
    explicit QkvAlphaNumValidator(QObject* parent = nullptr);

    State validate(QString& text, int& position) const override;
};
