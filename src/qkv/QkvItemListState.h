#pragma once

#include <utility>

// One row of an item list as the panels see it: the row's data pointer
// (first) and a flag (second). In selection reports the flag means
// "selected"; handed to QkvItemList::setItemsEnabled it means "enabled".
using QkvItemListState = std::pair<void*, bool>;
