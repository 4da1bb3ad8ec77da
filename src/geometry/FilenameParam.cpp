#include "geometry/FilenameParam.h"

#include "geometry/FilenameParamEditor.h"

FilenameParam::FilenameParam(const std::string& value)
    : StringParam(value)
{
}

FilenameParam::~FilenameParam() = default;

Param* FilenameParam::clone() const
{
    return new FilenameParam(*this);
}

std::string FilenameParam::typeString() const
{
    return "Filename";
}

ParamEditor* FilenameParam::createEditor(QWidget* parent)
{
    return new FilenameParamEditor(this, parent, "FilenameParamEditor");
}
