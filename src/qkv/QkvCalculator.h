#pragma once

#include "qkv/QkvDialog.h"

#include <QString>

class QLabel;
class QLineEdit;
class QkvCalculatorButton;

// The small modal keypad an edit slider opens at the mouse cursor. The
// expression is evaluated after every change; "ENT" is enabled only while
// the result is a finite number within the range (and whole, for an integer
// field). After acceptance value() gives the result as text.
class QkvCalculator : public QkvDialog
{
    Q_OBJECT
public:
    // minText/maxText: the allowed range; an empty text is no bound on that
    // side. isFloat false makes it an integer field.
    QkvCalculator(const QString& text, const QString& minText, const QString& maxText, bool isFloat,
                  QWidget* parent = nullptr);
    ~QkvCalculator() override;

    // The expression's result in general notation with 6 significant digits;
    // an empty text when it does not evaluate to a finite number.
    QString value() const;

    // Key numbers of the keypad.
    enum Key {
        KeyClear = 20,
        KeyBackspace = 21,
        KeyPoint = 22,
        KeySign = 23,
        KeyPlus = 24,
        KeyMinus = 25,
        KeyTimes = 26,
        KeyDivide = 27
    };

protected:
    void paintEvent(QPaintEvent* event) override;

private slots:
    void slotButtonPressed(int key);
    void slotTextChanged();

private:
    QkvCalculatorButton* addKey(const QString& label, const QString& toolTip, int key);

    QLineEdit* expression_ = nullptr;
    QLabel* resultLabel_ = nullptr;
    QkvCalculatorButton* enterButton_ = nullptr;
    QString minText_;
    QString maxText_;
    bool integerOnly_ = false;
    bool firstKey_ = true;
};
