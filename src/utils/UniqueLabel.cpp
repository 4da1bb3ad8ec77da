#include "utils/UniqueLabel.h"

UniqueLabel::UniqueLabel()
    : id_(UniqueId::createRandom())
{
}

UniqueLabel::~UniqueLabel() = default;

void UniqueLabel::createNewId()
{
    id_ = UniqueId::createRandom();
}

void UniqueLabel::setId(const UniqueId& id)
{
    id_ = id;
}

void UniqueLabel::setIdFromString(const std::string& text)
{
    id_.setFromString(text);
}
