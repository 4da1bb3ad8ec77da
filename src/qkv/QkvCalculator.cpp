#include "qkv/QkvCalculator.h"

#include "qkv/ButtonIcons.h"
#include "qkv/QkvCalculatorButton.h"
#include "utils/KvAssert.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

#include <muParser.h>

#include <cmath>
#include <exception>

namespace {

// Evaluates the expression with muParser's standard parser. False when the
// expression does not parse (syntax, unknown name, missing operand).
bool evaluate(const QString& expression, double& result)
{
    try {
        mu::Parser parser;
        parser.SetExpr(expression.toLatin1().toStdString());
        result = parser.Eval();
        return true;
    } catch (const mu::Parser::exception_type&) {
        return false;
    } catch (const std::exception&) {
        return false;
    }
}

QString general6(double value)
{
    return QString::number(value, 'g', 6);
}

} // namespace

QkvCalculator::QkvCalculator(const QString& text, const QString& minText, const QString& maxText, bool isFloat,
                             QWidget* parent)
    : QkvDialog(parent, nullptr, true, Qt::Dialog | Qt::CustomizeWindowHint)
    , minText_(minText)
    , maxText_(maxText)
    , integerOnly_(!isFloat)
{
    QPalette pal = palette();
    pal.setColor(backgroundRole(), QColor(100, 100, 100));
    setPalette(pal);

    expression_ = new QLineEdit(text, this);
    connect(expression_, &QLineEdit::textChanged, this, &QkvCalculator::slotTextChanged);
    expression_->selectAll();

    auto* keypad = new QGridLayout;
    keypad->addWidget(expression_, 0, 0, 1, 5);
    const struct {
        const char* label;
        int key;
        int row;
        int column;
    } keys[] = {
        {"7", 7, 1, 0}, {"8", 8, 1, 1}, {"9", 9, 1, 2}, {"+", KeyPlus, 1, 3},
        {"4", 4, 2, 0}, {"5", 5, 2, 1}, {"6", 6, 2, 2}, {"-", KeyMinus, 2, 3},
        {"1", 1, 3, 0}, {"2", 2, 3, 1}, {"3", 3, 3, 2}, {"*", KeyTimes, 3, 3},
        {"0", 0, 4, 0}, {".", KeyPoint, 4, 1}, {"+/-", KeySign, 4, 2}, {"/", KeyDivide, 4, 3},
    };
    for (const auto& k : keys)
        keypad->addWidget(addKey(QString::fromLatin1(k.label), QString(), k.key), k.row, k.column);
    keypad->addWidget(addKey(QStringLiteral("CLR"), tr("Clear"), KeyClear), 1, 4);
    keypad->addWidget(addKey(QStringLiteral("<-"), tr("Backspace"), KeyBackspace), 2, 4);

    auto* cancelButton = new QkvCalculatorButton(QStringLiteral("CAN"), this);
    setWidgetToolTip(cancelButton, tr("Cancel"));
    connect(cancelButton, &QAbstractButton::clicked, this, &QDialog::reject);
    keypad->addWidget(cancelButton, 3, 4);

    enterButton_ = new QkvCalculatorButton(QStringLiteral("ENT"), this);
    setWidgetToolTip(enterButton_, tr("Enter"));
    connect(enterButton_, &QAbstractButton::clicked, this, &QDialog::accept);
    // A disabled "ENT" ignores the click, so Return is gated the same way.
    connect(expression_, &QLineEdit::returnPressed, enterButton_, &QAbstractButton::click);
    keypad->addWidget(enterButton_, 4, 4);

    resultLabel_ = new QLabel(this);
    auto* info = new QGridLayout;
    info->addWidget(new QLabel(tr("Orig value:"), this), 0, 0);
    info->addWidget(new QLabel(text, this), 0, 1);
    info->addWidget(new QLabel(tr("Min value:"), this), 1, 0);
    info->addWidget(new QLabel(minText, this), 1, 1);
    info->addWidget(new QLabel(tr("Max value:"), this), 2, 0);
    info->addWidget(new QLabel(maxText, this), 2, 1);
    info->addWidget(new QLabel(tr("Curr value:"), this), 3, 0);
    info->addWidget(resultLabel_, 3, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(keypad);
    layout->addLayout(info);

    slotTextChanged();
}

QkvCalculator::~QkvCalculator() = default;

QkvCalculatorButton* QkvCalculator::addKey(const QString& label, const QString& toolTip, int key)
{
    auto* button = new QkvCalculatorButton(label, this);
    if (!toolTip.isEmpty())
        setWidgetToolTip(button, toolTip);
    connect(button, &QAbstractButton::clicked, this, [this, key] { slotButtonPressed(key); });
    return button;
}

void QkvCalculator::slotButtonPressed(int key)
{
    // The starting text is selected until the first key: digits and "."
    // replace it, while editing keys and operators work on it.
    if (firstKey_ && key >= KeyClear && key != KeyPoint)
        expression_->deselect();
    firstKey_ = false;

    switch (key) {
    case KeyClear:
        expression_->clear();
        break;
    case KeyBackspace:
        expression_->backspace();
        break;
    case KeyPoint:
        expression_->insert(QStringLiteral("."));
        break;
    case KeySign: {
        QString text = expression_->text();
        if (text.startsWith(QLatin1Char('-')))
            text.remove(0, 1);
        else
            text.prepend(QLatin1Char('-'));
        expression_->setText(text);
        break;
    }
    case KeyPlus:
        expression_->insert(QStringLiteral("+"));
        break;
    case KeyMinus:
        expression_->insert(QStringLiteral("-"));
        break;
    case KeyTimes:
        expression_->insert(QStringLiteral("*"));
        break;
    case KeyDivide:
        expression_->insert(QStringLiteral("/"));
        break;
    default:
        if (key >= 0 && key <= 9)
            expression_->insert(QString::number(key));
        break;
    }
}

void QkvCalculator::slotTextChanged()
{
    QString message;
    double result = 0.0;
    if (!evaluate(expression_->text(), result)) {
        enterButton_->setEnabled(false);
        resultLabel_->setText(message);
        return;
    }
    const float r = static_cast<float>(result);
    message = general6(r);

    if (!std::isfinite(r)) {
        // Division by zero, 0/0 or a value beyond a float: nothing a field
        // could hold.
        enterButton_->setEnabled(false);
    } else if (!minText_.isEmpty() && minText_.toFloat() > r) {
        enterButton_->setEnabled(false);
        message += tr(" (too small)");
    } else if (!maxText_.isEmpty() && maxText_.toFloat() < r) {
        enterButton_->setEnabled(false);
        message += tr(" (too large)");
    } else if (integerOnly_ && std::fabs(r - std::trunc(r)) > 0.001f) {
        enterButton_->setEnabled(false);
        message += tr(" (non-integer)");
    } else {
        enterButton_->setEnabled(true);
    }
    resultLabel_->setText(message);
}

QString QkvCalculator::value() const
{
    double result = 0.0;
    if (!evaluate(expression_->text(), result)) {
        KV_ASSERT(false);
        return QString();
    }
    if (!std::isfinite(result))
        return QString();
    return general6(result);
}

void QkvCalculator::paintEvent(QPaintEvent* event)
{
    QkvDialog::paintEvent(event);
    QPainter painter(this);
    for (int i = 0; i < 4; ++i)
        painter.drawRect(i, i, width() - 2 - 2 * i, height() - 2 - 2 * i);
}
