#pragma once

#include <string>

class Param;

// One parameter of an image format (the TIFF and SGI compression): a name,
// the current value and the default value, each an owned clone of the
// prototype handed to define(). Copies clone both values.
class RasterFileIOParam
{
public:
    RasterFileIOParam() = default;
    RasterFileIOParam(const RasterFileIOParam& other);
    RasterFileIOParam& operator=(const RasterFileIOParam& other);
    ~RasterFileIOParam();

    // Stores the name and two clones of the prototype. An entry defined twice
    // is reported and its old values are replaced.
    void define(const std::string& name, const Param& prototype, bool advanced, bool visible);

    const std::string& name() const { return name_; }
    // Null until defined.
    Param* param() const { return param_; }
    Param* defaultParam() const { return defaultParam_; }
    // Advanced parameters are left off simple option pages; hidden ones are
    // never shown. Nothing in the image-file layer reads them.
    bool isAdvanced() const { return advanced_; }
    bool isVisible() const { return visible_; }

private:
    void release();

    std::string name_;
    Param* param_ = nullptr;
    Param* defaultParam_ = nullptr;
    bool advanced_ = false;
    bool visible_ = false;
};
