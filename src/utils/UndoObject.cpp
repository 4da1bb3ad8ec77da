#include "utils/UndoObject.h"

UndoObject::~UndoObject() = default;
