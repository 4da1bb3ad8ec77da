#include "utils/QkvSolverLogEvent.h"

#include <QCoreApplication>

QkvSolverLogEvent::QkvSolverLogEvent(const QString& text) : QEvent(kType), text_(text) {}

QkvSolverLogEvent::~QkvSolverLogEvent() = default;

void postSolverLog(const QString& text, QObject* receiver)
{
    if (!receiver)
        return;
    QCoreApplication::postEvent(receiver, new QkvSolverLogEvent(text), Qt::NormalEventPriority);
}

void postSolverLog(const std::string& text, QObject* receiver)
{
    if (!receiver)
        return;
    postSolverLog(QString::fromStdString(text), receiver);
}
