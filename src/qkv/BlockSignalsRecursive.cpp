#include "qkv/BlockSignalsRecursive.h"

#include <QObject>

void blockSignalsRecursive(QObject* object, bool block)
{
    if (!object)
        return;
    object->blockSignals(block);
    for (QObject* child : object->children())
        blockSignalsRecursive(child, block);
}
