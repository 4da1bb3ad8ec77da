#include "qkv/QkvEditSlider.h"

#include "qkv/QkvCalculator.h"

#include <QContextMenuEvent>
#include <QCursor>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QSignalBlocker>
#include <QTimer>

#include <cstdlib>

bool QkvEditSlider::calculatorIconEnabled_ = false;

namespace {

constexpr int clickMilliseconds = 200;
constexpr int stepPixels = 5;
// The icon occupies the rightmost 13 pixel columns for presses.
constexpr int iconHitWidth = 14;

// The 7 x 13 calculator picture: a frame with a display window and four rows
// of keys. 'x' is the drawing colour, '.' the background.
QImage makeCalculatorIcon(QRgb ink)
{
    static const char* const rows[13] = {
        ".xxxxx.", // 1
        "xxxxxxx", // 2
        "x.....x", // 3
        "x.....x", // 4
        "xxxxxxx", // 5
        "xxxxxxx", // 6
        "x.x.x.x", // 7
        "xxxxxxx", // 8
        "x.x.x.x", // 9
        "xxxxxxx", // 10
        "x.x.x.x", // 11
        "xxxxxxx", // 12
        ".xxxxx.", // 13
    };
    QImage image(7, 13, QImage::Format_RGB32);
    const QRgb background = qRgb(0x39, 0x38, 0x39);
    for (int y = 0; y < 13; ++y)
        for (int x = 0; x < 7; ++x)
            image.setPixel(x, y, rows[y][x] == 'x' ? ink : background);
    return image;
}

const QImage& calculatorIcon(bool enabled)
{
    // QImage rather than QPixmap: safe to destroy after the application.
    static const QImage enabledIcon = makeCalculatorIcon(qRgb(0xA5, 0xA5, 0xA5));
    static const QImage disabledIcon = makeCalculatorIcon(qRgb(0x55, 0x55, 0x55));
    return enabled ? enabledIcon : disabledIcon;
}

} // namespace

QkvEditSlider::QkvEditSlider(QWidget* parent)
    : QLineEdit(parent)
{
    setFocusPolicy(Qt::ClickFocus);
    setMouseTracking(false);

    clickTimer_ = new QTimer(this);
    clickTimer_->setSingleShot(true);
    clickTimer_->setInterval(clickMilliseconds);
    connect(clickTimer_, &QTimer::timeout, this, &QkvEditSlider::slotStopSelection);

    // Remember every text the program sets, so that typing can be compared
    // with it when it is committed.
    connect(this, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (!isModified())
            committedText_ = text;
    });
}

QkvEditSlider::~QkvEditSlider() = default;

QkvCalculator* QkvEditSlider::createCalculator(const QString& text, const QString& minimumText,
                                               const QString& maximumText, bool isFloat, QWidget* parent)
{
    return new QkvCalculator(text, minimumText, maximumText, isFloat, parent);
}

bool QkvEditSlider::commitText()
{
    if (!isModified())
        return false;
    const QString typed = text();
    if (typed.isEmpty()) {
        setModified(false);
        return false;
    }
    // Go back to the last value the program set, then set the typed one, so
    // that setValue sees a change (and signals it) exactly when the typed
    // value differs, and text that does not read leaves the old value.
    const QString before = committedText_;
    {
        QSignalBlocker blocker(this);
        setText(before);
    }
    setValueFromText(typed);
    return text() != before;
}

void QkvEditSlider::mousePressEvent(QMouseEvent* event)
{
    if (isReadOnly() || pressInProgress() || event->button() == Qt::RightButton) {
        // Ignored so that the context menu can appear.
        if (pressInProgress())
            event->accept();
        else
            event->ignore();
        return;
    }

    const int x = event->position().toPoint().x();
    calculatorFromPress_ = calculatorIconEnabled_ && x > width() - iconHitWidth;
    if (calculatorFromPress_) {
        displayCalculator();
        event->accept();
        return;
    }

    setFocus(Qt::MouseFocusReason);
    deselect();
    setContextMenuPolicy(Qt::PreventContextMenu);
    clickPending_ = true;
    clickTimer_->start();
    lastX_ = x;
    dragButton_ = static_cast<int>(event->button());
    setMouseTracking(true);
    event->accept();
}

void QkvEditSlider::slotStopSelection()
{
    clickPending_ = false;
    if (pressInProgress())
        setCursor(Qt::SizeHorCursor);
}

void QkvEditSlider::mouseMoveEvent(QMouseEvent* event)
{
    const int x = event->position().toPoint().x();
    if (clickPending_ || std::abs(x - lastX_) < stepPixels) {
        event->ignore();
        return;
    }
    // One step per move event, however far the mouse went.
    if (dragButton_ == Qt::LeftButton) {
        if (x > lastX_)
            smallStepUp();
        else
            smallStepDown();
    } else if (dragButton_ == Qt::MiddleButton) {
        if (x > lastX_)
            largeStepUp();
        else
            largeStepDown();
    }
    lastX_ = x;
    event->accept();
}

void QkvEditSlider::mouseReleaseEvent(QMouseEvent* event)
{
    if (isReadOnly() || (pressInProgress() && static_cast<int>(event->button()) != dragButton_)) {
        event->ignore();
        return;
    }
    if (calculatorFromPress_) {
        calculatorFromPress_ = false;
        event->accept();
        return;
    }

    clickTimer_->stop();
    setMouseTracking(false);
    setContextMenuPolicy(Qt::DefaultContextMenu);
    if (clickPending_)
        selectAll();
    else
        emit returnPressed(); // the dragged value, as entered
    clickPending_ = true;
    setCursor(Qt::IBeamCursor);
    event->accept();
}

void QkvEditSlider::paintEvent(QPaintEvent* event)
{
    QLineEdit::paintEvent(event);
    if (!calculatorIconEnabled_)
        return;
    QPainter painter(this);
    painter.drawImage(width() - 11, 4, calculatorIcon(isEnabled() && !isReadOnly()));
}

QMenu* QkvEditSlider::createContextMenu()
{
    QMenu* menu = createStandardContextMenu();
    menu->addSeparator();
    menu->addAction(tr("Calculator"), this, &QkvEditSlider::displayCalculator);
    return menu;
}

void QkvEditSlider::contextMenuEvent(QContextMenuEvent* event)
{
    QPointer<QMenu> menu = createContextMenu();
    menu->exec(QCursor::pos());
    delete menu;
    event->accept();
}

void QkvEditSlider::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        commitText();
    QLineEdit::keyPressEvent(event);
}

void QkvEditSlider::focusOutEvent(QFocusEvent* event)
{
    // A popup (the context menu) takes the focus only for a moment.
    // Owners take entered values from returnPressed(), so a value typed
    // before clicking elsewhere is reported as entered.
    if (event->reason() != Qt::PopupFocusReason && commitText())
        emit returnPressed();
    QLineEdit::focusOutEvent(event);
}

void QkvEditSlider::displayCalculator()
{
    const QString maxText = maximumText();
    const QString minText = minimumText();
    const QString current = text();
    const bool floating = isFloat();

    QPointer<QkvEditSlider> self(this);
    QPointer<QkvCalculator> calculator = createCalculator(current, minText, maxText, floating, this);
    if (!calculator)
        return;

    setUpdatesEnabled(false);
    calculator->setUpdatesEnabled(false);
    calculator->show();
    calculator->move(QCursor::pos() - QPoint(calculator->width() / 2, calculator->height() / 2));
    setUpdatesEnabled(true);
    calculator->setUpdatesEnabled(true);

    const int result = calculator->exec();
    // The field (and the calculator with it) may have gone while the
    // calculator ran, when its panel was rebuilt.
    if (!self)
        return;
    if (result == QDialog::Accepted && calculator) {
        setValueFromText(calculator->value());
        emit returnPressed();
    }
    delete calculator.data();
}
