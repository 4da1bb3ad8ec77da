#pragma once

#include "utils/SequenceFileName.h"
#include "utils/UniqueId.h"

#include <functional>

// The metadata side file of an id: "project:/metadata/<c0>/<c1>/<id>.meta",
// c0 and c1 being the first two characters of the id's lower-case text. The
// project and the tracking-tree nodes name the side files of ids they hold
// with it.
SequenceFileName metaDataFileName(const UniqueId& id);

// A side-file name for new data: draws fresh ids until the expanded name of
// one is free, and returns that name with its id in id. newId draws the ids
// (random ones unless a caller needs them known in advance).
SequenceFileName createMetaDataFileName(UniqueId& id,
                                        const std::function<UniqueId()>& newId = &UniqueId::createRandom);
