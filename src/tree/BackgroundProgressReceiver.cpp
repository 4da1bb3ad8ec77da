#include "tree/BackgroundProgressReceiver.h"

BackgroundProgressReceiver::~BackgroundProgressReceiver() = default;
