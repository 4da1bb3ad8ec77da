#include "colour/MatrixLUT.h"

#include "colour/ColourLUTTypes.h"
#include "geometry/TextNumbers.h"
#include "utils/XMLElement.h"

#include <cmath>
#include <cstdio>

namespace {

constexpr double kPi = 3.141592653589793;
const float kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

float wrapDegrees(float degrees)
{
    // A huge or non-finite angle would never come into range by steps.
    if (!std::isfinite(degrees))
        return degrees;
    if (std::fabs(degrees) > 3600.0f)
        degrees = std::fmod(degrees, 360.0f);
    while (degrees > 180.0f)
        degrees -= 360.0f;
    while (degrees <= -180.0f)
        degrees += 360.0f;
    return degrees;
}

bool differs(float a, float b)
{
    return !(std::fabs(a - b) < 1e-6f);
}

std::string matrixName(int i)
{
    char name[8];
    std::snprintf(name, sizeof name, "mat%d%d", i / 3, i % 3);
    return name;
}

} // namespace

MatrixLUT::MatrixLUT()
{
    setFlags(getFlags() | CONVERSION_);
    reset();
}

ColourLUT& MatrixLUT::operator=(const ColourLUT& other)
{
    checkSameType(other, "MatrixLUT::operator =");
    if (this == &other)
        return *this;
    if (const auto* o = dynamic_cast<const MatrixLUT*>(&other)) {
        contrast_ = o->contrast_;
        brightness_ = o->brightness_;
        gamma_ = o->gamma_;
        rotation_ = o->rotation_;
        for (int i = 0; i < 9; ++i)
            matrix_[i] = o->matrix_[i];
        tintHue_ = o->tintHue_;
        tintLevel_ = o->tintLevel_;
    }
    ColourLUT3D::operator=(other);
    return *this;
}

MatrixLUT& MatrixLUT::operator=(const MatrixLUT& other)
{
    operator=(static_cast<const ColourLUT&>(other));
    return *this;
}

bool MatrixLUT::copyFrom(const ColourLUT& other)
{
    return copyFromSameType(other);
}

MatrixLUT* MatrixLUT::clone() const
{
    return new MatrixLUT(*this);
}

bool MatrixLUT::operator==(const ColourLUT& other) const
{
    if (this == &other)
        return true;
    if (type() != other.type())
        return false;
    const auto* o = dynamic_cast<const MatrixLUT*>(&other);
    if (!o)
        return false;
    if (differs(contrast_, o->contrast_) || differs(brightness_, o->brightness_) || differs(gamma_, o->gamma_)
        || differs(rotation_, o->rotation_) || differs(tintHue_, o->tintHue_) || differs(tintLevel_, o->tintLevel_))
        return false;
    for (int i = 0; i < 9; ++i)
        if (differs(matrix_[i], o->matrix_[i]))
            return false;
    return other.isEnabled() == isEnabled();
}

std::string MatrixLUT::type() const
{
    return ColourLUTTypes::MATRIX;
}

std::string MatrixLUT::getDescription() const
{
    return "3x3 Matrix Look-up Table";
}

void MatrixLUT::reset()
{
    contrast_ = brightness_ = rotation_ = tintHue_ = tintLevel_ = 0.0f;
    gamma_ = 1.0f;
    for (int i = 0; i < 9; ++i)
        matrix_[i] = kIdentity[i];
    changed();
}

bool MatrixLUT::computeHasEffect() const
{
    if (differs(contrast_, 0.0f) || differs(brightness_, 0.0f) || differs(rotation_, 0.0f)
        || differs(tintLevel_, 0.0f) || differs(gamma_, 1.0f))
        return true;
    for (int i = 0; i < 9; ++i)
        if (differs(matrix_[i], kIdentity[i]))
            return true;
    return false;
}

void MatrixLUT::changed()
{
    setHasEffectFlag(computeHasEffect());
    markTablesStale();
}

void MatrixLUT::setContrast(float value)
{
    contrast_ = value;
    changed();
}

void MatrixLUT::setBrightness(float value)
{
    brightness_ = value;
    changed();
}

void MatrixLUT::setTintLevel(float value)
{
    tintLevel_ = value;
    changed();
}

void MatrixLUT::setGamma(float value)
{
    if (!(value > 0.0f))
        return;
    gamma_ = value;
    changed();
}

void MatrixLUT::setRotation(float degrees)
{
    rotation_ = wrapDegrees(degrees);
    changed();
}

void MatrixLUT::setTintHue(float degrees)
{
    tintHue_ = wrapDegrees(degrees);
    markTablesStale();
}

void MatrixLUT::setMatrix(const float values[9])
{
    for (int i = 0; i < 9; ++i)
        matrix_[i] = values[i];
    changed();
}

void MatrixLUT::lookup(float& red, float& green, float& blue) const
{
    const float* m = matrix_;
    const float r1 = m[0] * red + m[1] * green + m[2] * blue;
    const float g1 = m[3] * red + m[4] * green + m[5] * blue;
    const float b1 = m[6] * red + m[7] * green + m[8] * blue;

    const float root = float(std::sqrt(1.0 / 3.0));
    const double theta = double(rotation_) * kPi / 180.0;
    const float c = float(std::cos(theta));
    const float s = float(std::sin(theta)) * root;
    const double a = (1.0 - double(c)) / 3.0;
    float r2 = float((c + a) * r1 + (a - s) * g1 + (a + s) * b1);
    float g2 = float((a + s) * r1 + (c + a) * g1 + (a - s) * b1);
    float b2 = float((a - s) * r1 + (a + s) * g1 + (c + a) * b1);

    if (tintLevel_ > 0.0f) {
        const double phi = double(tintHue_) * kPi / 180.0;
        const float c2 = float(std::cos(phi));
        const float s2 = float(std::sin(phi)) * root;
        const double a2 = (1.0 - double(c2)) / 3.0;
        const float t[3] = {float(c2 + a2), float(a2 + s2), float(a2 - s2)};
        const double luma = 0.299 * t[0] + 0.587 * t[1] + 0.114 * t[2];
        float* channels[3] = {&r2, &g2, &b2};
        for (int k = 0; k < 3; ++k) {
            const double x = *channels[k];
            *channels[k] = float(x + (1.0 - 4.0 * (x - 0.5) * (x - 0.5)) * (t[k] - luma) * tintLevel_);
        }
    }

    const double k = std::tan((double(contrast_) * 30.0 + 45.0) * kPi / 180.0);
    auto finish = [&](float y) { return float(std::pow((double(y) - 0.5) * k + brightness_ + 0.5, 1.0 / gamma_)); };
    red = finish(r2);
    green = finish(g2);
    blue = finish(b2);
}

XMLElement* MatrixLUT::getXML() const
{
    XMLElement* element = ColourLUT3D::getXML();
    element->addChild(new XMLElement("brightness", cFormat("%g", brightness_)));
    element->addChild(new XMLElement("contrast", cFormat("%g", contrast_)));
    element->addChild(new XMLElement("gamma", cFormat("%g", gamma_)));
    element->addChild(new XMLElement("rotation", cFormat("%g", rotation_)));
    element->addChild(new XMLElement("tintHue", cFormat("%g", tintHue_)));
    element->addChild(new XMLElement("tintLevel", cFormat("%g", tintLevel_)));
    for (int i = 0; i < 9; ++i)
        element->addChild(new XMLElement(matrixName(i), cFormat("%g", matrix_[i])));
    return element;
}

bool MatrixLUT::setXML(const XMLElement* element)
{
    if (!ColourLUT3D::setXML(element))
        return false;
    auto read = [element](const std::string& name, float neutral) {
        float value = neutral;
        if (const XMLElement* child = element->findChild(name, 0))
            if (cScan(child->getValue(), "%g", &value) != 1)
                value = neutral;
        return value;
    };
    brightness_ = read("brightness", 0.0f);
    contrast_ = read("contrast", 0.0f);
    gamma_ = read("gamma", 1.0f);
    rotation_ = read("rotation", 0.0f);
    tintHue_ = read("tintHue", 0.0f);
    tintLevel_ = read("tintLevel", 0.0f);
    for (int i = 0; i < 9; ++i)
        matrix_[i] = read(matrixName(i), kIdentity[i]);
    setHasEffectFlag(computeHasEffect());
    // A changed table must not be served from the old samples.
    markTablesStale();
    return true;
}
