#include "geometry/FilenameParam.h"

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
    return makeEditor(EditorKind::FILENAME, parent);
}
