#include "utils/MultiThreaderParam.h"

MultiThreaderParam::~MultiThreaderParam() = default;
