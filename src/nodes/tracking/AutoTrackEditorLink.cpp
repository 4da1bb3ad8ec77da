#include "nodes/tracking/AutoTrackEditorLink.h"

AutoTrackEditorLink::~AutoTrackEditorLink() = default;
