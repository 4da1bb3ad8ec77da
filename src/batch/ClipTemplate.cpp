#include "batch/ClipTemplate.h"

#include "batch/ClipTemplateProxy.h"

// Out of line so that holders of a template need only this header's
// forward declaration of Proxy until they touch the list.
ClipTemplate::ClipTemplate() = default;
ClipTemplate::ClipTemplate(const ClipTemplate& other) = default;
ClipTemplate& ClipTemplate::operator=(const ClipTemplate& other) = default;
ClipTemplate::~ClipTemplate() = default;
