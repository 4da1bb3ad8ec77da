#include "qkv/QkvProgressDialog.h"

#include "utils/QkvProgressEvent.h"
#include "qkv/QkvPushButton.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>

QkvProgressDialog::QkvProgressDialog(const QString& labelText, const QString& cancelText, int totalSteps,
                                     QWidget* parent, const char* name, bool modal, Qt::WindowFlags flags)
    : QkvDialog(parent, name, modal, flags)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);

    label_ = new QLabel(labelText, this);
    label_->setAlignment(Qt::AlignCenter);
    layout->addWidget(label_);

    bar_ = new QProgressBar(this);
    bar_->setRange(0, totalSteps);
    bar_->setTextVisible(true);
    bar_->setMinimumWidth(150);
    bar_->reset();
    layout->addWidget(bar_);

    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    row->addStretch();
    cancelButton_ = new QkvPushButton(cancelText, this);
    row->addWidget(cancelButton_);
    layout->addLayout(row);
    connect(cancelButton_, &QPushButton::clicked, this, &QkvProgressDialog::slotCancelButton);
    if (cancelText.isEmpty())
        cancelButton_->hide();

    showTimer_ = new QTimer(this);
    connect(showTimer_, &QTimer::timeout, this, &QkvProgressDialog::forceShow);
}

QkvProgressDialog::~QkvProgressDialog() = default;

void QkvProgressDialog::setLabelText(const QString& text)
{
    label_->setText(text);
}

QString QkvProgressDialog::labelText() const
{
    return label_->text();
}

void QkvProgressDialog::setTotalSteps(int total)
{
    bar_->setRange(0, total);
}

int QkvProgressDialog::totalSteps() const
{
    return bar_->maximum();
}

int QkvProgressDialog::progress() const
{
    return bar_->value();
}

void QkvProgressDialog::setMinimumDuration(int milliseconds)
{
    minimumDuration_ = milliseconds;
    if (bar_->value() == 0)
        showTimer_->start(minimumDuration_);
}

void QkvProgressDialog::setProgress(int value, int maxEventTimeMs, bool suppressWarning)
{
    if (value == bar_->value())
        return;
    if (value > bar_->maximum() && !suppressWarning) {
        std::printf("*** WARNING: Setting progress to %i when total steps is %i\n", value, bar_->maximum());
        std::fflush(stdout);
    }
    bar_->setValue(value);

    if (isModal()) {
        if (maxEventTimeMs <= 0)
            QCoreApplication::processEvents();
        else
            QCoreApplication::processEvents(QEventLoop::AllEvents, maxEventTimeMs);
    }
    if (isVisible())
        return;

    if (value != 0) {
        if (!startTime_.isValid() || startTime_.elapsed() > minimumDuration_)
            show();
        return;
    }
    startTime_.start();
    showTimer_->start(minimumDuration_);
}

void QkvProgressDialog::setProgress(int value, int maxEventTimeMs)
{
    setProgress(value, maxEventTimeMs, false);
}

void QkvProgressDialog::setProgress(int value)
{
    setProgress(value, 100, false);
}

void QkvProgressDialog::slotCancelButton()
{
    cancelled_ = true;
    cancelButton_->setText(tr("Wait.."));
}

void QkvProgressDialog::forceShow()
{
    show();
}

void QkvProgressDialog::keyPressEvent(QKeyEvent* event)
{
    // Hiding the window while the operation runs would only make its next
    // step show it again.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        if (!cancelButton_->isHidden())
            slotCancelButton();
        event->accept();
        return;
    }
    QkvDialog::keyPressEvent(event);
}

void QkvProgressDialog::closeEvent(QCloseEvent* event)
{
    if (event->spontaneous()) {
        if (!cancelButton_->isHidden())
            slotCancelButton();
        event->ignore();
        return;
    }
    QkvDialog::closeEvent(event);
}

void QkvProgressDialog::customEvent(QEvent* event)
{
    if (event->type() != QkvProgressEvent::kType) {
        event->ignore();
        return;
    }
    event->accept();
    setProgress(static_cast<QkvProgressEvent*>(event)->value(), 100, false);
}

void QkvProgressDialog::showEvent(QShowEvent* event)
{
    showTimer_->stop();
    QkvDialog::showEvent(event);
}
