#pragma once

class QObject;

// Blocks or unblocks the signals of the object and, depth first, of every
// descendant (widgets, layouts, actions and all other children). A null
// object does nothing.
void blockSignalsRecursive(QObject* object, bool block);
