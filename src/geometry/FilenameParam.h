#pragma once

#include "geometry/StringParam.h"

// A text that names a file; edited with a browse button.
class FilenameParam : public StringParam
{
public:
    explicit FilenameParam(const std::string& value = std::string());
    FilenameParam(const FilenameParam& other) = default;
    FilenameParam& operator=(const FilenameParam& other) = default;
    ~FilenameParam() override;

    Param* clone() const override;
    std::string typeString() const override;
    ParamEditor* createEditor(QWidget* parent) override;
};
