#include "qkv/QkvDeleteButton.h"

#include "qkv/KvAcceptEvent.h"
#include "qkv/KvAppEventFilter.h"
#include "qkv/KvCancelEvent.h"

#include <QCoreApplication>
#include <QMetaMethod>
#include <QMouseEvent>

namespace {

QMetaMethod clickedSignal()
{
    // clicked() and clicked(bool) share one signal: Qt files connections to
    // the short form under the full one.
    return QMetaMethod::fromSignal(&QAbstractButton::clicked);
}

} // namespace

QkvDeleteButton::QkvDeleteButton(QWidget* parent, const QString& confirmText)
    : QkvPushButton(parent)
    , confirmText_(confirmText.isNull() ? tr("Yes?") : confirmText)
    , savedPalette_(palette())
{
    setFocusPolicy(Qt::NoFocus);
}

QkvDeleteButton::QkvDeleteButton(const QString& text, QWidget* parent, const QString& confirmText)
    : QkvPushButton(text, parent)
    , confirmText_(confirmText.isNull() ? tr("Yes?") : confirmText)
    , savedPalette_(palette())
{
    setFocusPolicy(Qt::NoFocus);
}

QkvDeleteButton::~QkvDeleteButton()
{
    // The filter must never refer to a destroyed button.
    if (armed_)
        registerArmed(nullptr);
}

void QkvDeleteButton::registerArmed(QObject* button)
{
    QCoreApplication* core = QCoreApplication::instance();
    if (!core)
        return;
    // The application object installs its filter as a direct child; a plain
    // QApplication (tools and tests) gets a filter of our own, so that an
    // armed button can still be confirmed or cancelled.
    auto* filter = core->findChild<KvAppEventFilter*>(QString(), Qt::FindDirectChildrenOnly);
    if (!filter) {
        if (!button)
            return;
        filter = new KvAppEventFilter(core);
        core->installEventFilter(filter);
    }
    filter->setTarget(qobject_cast<QkvDeleteButton*>(button));
}

void QkvDeleteButton::mouseReleaseEvent(QMouseEvent* event)
{
    // QPushButton's release handling never runs: the release neither clicks
    // nor raises the button; the button stays down while it is armed.
    event->accept();
    if (!armed_)
        arm(event->modifiers().testFlag(Qt::ShiftModifier));
}

void QkvDeleteButton::arm(bool shift)
{
    armed_ = true;
    savedText_ = text();
    savedPalette_ = palette();
    hadIcon_ = !icon().isNull();
    savedIcon_ = hadIcon_ ? icon() : QIcon();
    shiftAtArm_ = shift;
    registerArmed(this);

    setText(confirmText_);
    QPalette armedPalette = palette();
    armedPalette.setColor(QPalette::ButtonText, QColor(255, 255, 0));
    setPalette(armedPalette);
    if (hadIcon_) {
        // The text takes the icon's place without the button shrinking.
        setMinimumWidth(width());
        setMinimumHeight(height());
        setIcon(QIcon());
    }
    repaint();
}

void QkvDeleteButton::customEvent(QEvent* event)
{
    if (event->type() == KvAcceptEvent::eventType) {
        event->accept();
        // Two events may be posted before the first is delivered (two quick
        // key presses): only the first ends the armed state.
        if (armed_)
            endArmed(true);
        return;
    }
    if (event->type() == KvCancelEvent::eventType) {
        event->accept();
        if (armed_)
            endArmed(false);
        return;
    }
    QkvPushButton::customEvent(event);
}

void QkvDeleteButton::endArmed(bool confirmed)
{
    armed_ = false;
    registerArmed(nullptr);

    setText(savedText_);
    setPalette(savedPalette_);
    if (hadIcon_)
        setIcon(savedIcon_);
    repaint();

    if (confirmed)
        clickedConnected_ = isSignalConnected(clickedSignal());
    if (!confirmed) {
        emit cancelled();
    } else if (clickedConnected_) {
        if (shiftAtArm_)
            emit shiftClicked();
        else
            emit clicked(false);
    }
    setDown(false);
}

void QkvDeleteButton::connectNotify(const QMetaMethod& signal)
{
    if (signal == clickedSignal())
        clickedConnected_ = true;
    QkvPushButton::connectNotify(signal);
}

void QkvDeleteButton::disconnectNotify(const QMetaMethod& signal)
{
    // Qt calls this with its connection lock held, so the remaining
    // receivers cannot be counted here; endArmed asks again, so that one
    // receiver leaving does not silence the others.
    QkvPushButton::disconnectNotify(signal);
}

void styleDeleteButton(QPushButton* button)
{
    if (!button)
        return;
    button->setText(QStringLiteral("Del"));
    button->setMaximumWidth(35);
    QPalette palette = button->palette();
    palette.setColor(QPalette::Active, QPalette::ButtonText, QColor(126, 11, 6));
    button->setPalette(palette);
}
