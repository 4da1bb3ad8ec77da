#include "colour/PluginColourLUT.h"

#include "geometry/EnumParam.h"
#include "geometry/FilenameParam.h"
#include "geometry/FloatParam.h"
#include "geometry/IntParam.h"
#include "geometry/RGBParam.h"
#include "geometry/StringParam.h"
#include "geometry/ToggleParam.h"
#include "utils/DSO.h"
#include "utils/KvAssert.h"
#include "utils/XMLElement.h"

#include <cmath>
#include <cstdio>
#include <mutex>

namespace {

std::string text(const char* s)
{
    return s ? std::string(s) : std::string();
}

Param* newValue(int kind, int count, const char* const* items)
{
    switch (kind) {
    case PluginColourLUT::TOGGLE_:
        return new ToggleParam(false);
    case PluginColourLUT::INT_:
        return new IntParam(0);
    case PluginColourLUT::FLOAT_:
        return new FloatParam(0.0);
    case PluginColourLUT::STRING_:
        return new StringParam();
    case PluginColourLUT::FILENAME_:
        return new FilenameParam();
    case PluginColourLUT::RGB_:
        return new RGBParam(0.0, 0.0, 0.0);
    case PluginColourLUT::ENUM_:
        return new EnumParam(count, items);
    default:
        return nullptr;
    }
}

bool validComponent(const Param* param, int component)
{
    return param && unsigned(component) < param->numComponents();
}

template <class Fn>
Fn entryPoint(DSO& module, const char* name)
{
    return reinterpret_cast<Fn>(module.getProcAddress(name));
}

} // namespace

// ---------------------------------------------------------------------------

PluginColourLUT::PluginParamGroup::~PluginParamGroup() = default;

PluginColourLUT::PluginParam::PluginParam(const PluginParam& other)
    : type_(other.type_)
    , group_(other.group_)
    , value_(other.value_ ? other.value_->clone() : nullptr)
    , default_(other.default_ ? other.default_->clone() : nullptr)
    , name_(other.name_)
    , label_(other.label_)
    , row_(other.row_)
    , column_(other.column_)
{
}

PluginColourLUT::PluginParam& PluginColourLUT::PluginParam::operator=(const PluginParam& other)
{
    if (type_ != other.type_)
        kvAssertionFailed(__FILE__, __LINE__, "PluginColourLUT::PluginParam::operator =", "type_ == other.type_");
    if (this == &other)
        return *this;
    const bool sameKind = type_ == other.type_;
    type_ = other.type_;
    group_ = other.group_;
    name_ = other.name_;
    label_ = other.label_;
    row_ = other.row_;
    column_ = other.column_;
    // Values of another kind cannot be set into these objects: take copies.
    auto assign = [sameKind](Param*& mine, const Param* theirs) {
        if (sameKind && mine && theirs) {
            mine->set(*theirs);
        } else {
            delete mine;
            mine = theirs ? theirs->clone() : nullptr;
        }
    };
    assign(value_, other.value_);
    assign(default_, other.default_);
    return *this;
}

PluginColourLUT::PluginParam::~PluginParam()
{
    delete value_;
    delete default_;
}

bool PluginColourLUT::PluginParam::isNumeric() const
{
    return value_
        && (type_ == TOGGLE_ || type_ == INT_ || type_ == FLOAT_ || type_ == RGB_ || type_ == ENUM_);
}

bool PluginColourLUT::PluginParam::isText() const
{
    return value_ && (type_ == STRING_ || type_ == FILENAME_);
}

// ---------------------------------------------------------------------------

PluginColourLUT::PluginColourLUT(const char* name, int numGroups, int numParams)
    : typeName_(text(name))
    , groups_(size_t(numGroups > 0 ? numGroups : 0))
    , params_(size_t(numParams > 0 ? numParams : 0))
{
    setFlags(getFlags() | PLUGIN_);
}

PluginColourLUT::PluginColourLUT(const PluginColourLUT& other)
    : ColourLUT3D(other)
    , typeName_(other.typeName_)
    , groups_(other.groups_)
    , params_(other.params_)
    , defineFn_(other.defineFn_)
    , paramsChangedFn_(other.paramsChangedFn_)
    , hasEffectFn_(other.hasEffectFn_)
    , lookupFn_(other.lookupFn_)
    , copyUserDataFn_(other.copyUserDataFn_)
    , deleteUserDataFn_(other.deleteUserDataFn_)
{
    adoptUserDataOf(other);
}

PluginColourLUT::~PluginColourLUT()
{
    releaseUserData();
}

void PluginColourLUT::releaseUserData()
{
    if (userData_ && deleteUserDataFn_)
        deleteUserDataFn_(this, userData_);
    userData_ = nullptr;
}

void PluginColourLUT::adoptUserDataOf(const PluginColourLUT& other)
{
    userData_ = nullptr;
    if (other.userData_ && other.copyUserDataFn_)
        userData_ = other.copyUserDataFn_(&other, other.userData_);
}

ColourLUT& PluginColourLUT::operator=(const ColourLUT& other)
{
    checkSameType(other, "PluginColourLUT::operator =");
    if (this == &other)
        return *this;
    const auto* o = dynamic_cast<const PluginColourLUT*>(&other);
    if (o)
        releaseUserData();
    ColourLUT3D::operator=(other);
    if (o) {
        defineFn_ = o->defineFn_;
        paramsChangedFn_ = o->paramsChangedFn_;
        hasEffectFn_ = o->hasEffectFn_;
        lookupFn_ = o->lookupFn_;
        copyUserDataFn_ = o->copyUserDataFn_;
        deleteUserDataFn_ = o->deleteUserDataFn_;
        typeName_ = o->typeName_;
        groups_ = o->groups_;
        // Whole copies: the other's parameters may be of other kinds when the
        // types were mismatched, and copies also carry the ranges.
        std::vector<PluginParam> params(o->params_);
        params_.swap(params);
        adoptUserDataOf(*o);
    }
    return *this;
}

PluginColourLUT& PluginColourLUT::operator=(const PluginColourLUT& other)
{
    operator=(static_cast<const ColourLUT&>(other));
    return *this;
}

bool PluginColourLUT::copyFrom(const ColourLUT& other)
{
    return copyFromSameType(other);
}

PluginColourLUT* PluginColourLUT::clone() const
{
    return new PluginColourLUT(*this);
}

bool PluginColourLUT::operator==(const ColourLUT& other) const
{
    if (this == &other)
        return true;
    if (type() != other.type())
        return false;
    const auto* o = dynamic_cast<const PluginColourLUT*>(&other);
    if (!o || o->params_.size() != params_.size())
        return false;
    for (size_t i = 0; i < params_.size(); ++i) {
        const Param* mine = params_[i].value_;
        const Param* theirs = o->params_[i].value_;
        if (!mine || !theirs || !mine->sameType(*theirs) || *mine != *theirs)
            return false;
    }
    return other.isEnabled() == isEnabled();
}

std::string PluginColourLUT::type() const
{
    return typeName_;
}

std::string PluginColourLUT::getDescription() const
{
    return typeName_;
}

void PluginColourLUT::reset()
{
    std::vector<int> changed;
    for (size_t i = 0; i < params_.size(); ++i) {
        PluginParam& param = params_[i];
        if (!param.value_ || !param.default_)
            continue;
        if (param.type_ != TOGGLE_ && param.type_ != INT_ && param.type_ != FLOAT_ && param.type_ != ENUM_)
            continue;
        if (!(*param.value_ != *param.default_))
            continue;
        // A copy of the default carries its range and, for an enumeration,
        // its type name and items too.
        delete param.value_;
        param.value_ = param.default_->clone();
        changed.push_back(int(i));
    }
    if (changed.empty())
        return;
    markTablesStale();
    paramsChanged(changed);
}

void PluginColourLUT::lookup(float& red, float& green, float& blue) const
{
    if (lookupFn_)
        lookupFn_(const_cast<PluginColourLUT*>(this), &red, &green, &blue);
}

XMLElement* PluginColourLUT::getXML() const
{
    XMLElement* element = ColourLUT3D::getXML();
    for (const PluginParam& param : params_) {
        if (!param.value_)
            continue;
        XMLElement* child = param.value_->getXML();
        child->setAttribute("paramId", param.name_);
        element->addChild(child);
    }
    return element;
}

bool PluginColourLUT::setXML(const XMLElement* element)
{
    if (!ColourLUT3D::setXML(element))
        return false;
    bool result = true;
    bool read = false;
    for (int i = 0; i < element->getNumChildren(); ++i) {
        const XMLElement* child = element->getChild(i);
        if (!child || !child->hasAttribute("paramId"))
            continue;
        const std::string id = child->getAttribute("paramId");
        for (PluginParam& param : params_) {
            if (param.name_ != id)
                continue;
            if (param.value_) {
                result = param.value_->setXML(*child) && result;
                read = true;
            }
            break;
        }
    }
    // The tables were sampled from the values the element replaced.
    if (read)
        markTablesStale();
    return result;
}

bool PluginColourLUT::computeHasEffect() const
{
    if (!hasEffectFn_)
        return true;
    return hasEffectFn_(const_cast<PluginColourLUT*>(this)) != 0;
}

void PluginColourLUT::paramsChanged(const std::vector<int>& indices)
{
    if (paramsChangedFn_ && !indices.empty())
        paramsChangedFn_(this, int(indices.size()), indices.data());
}

// ---------------------------------------------------------------------------

PluginColourLUT* PluginColourLUT::loadColourPlugin(DSO& module)
{
    // Keeps the host functions in every program that can load plug-ins.
    static const int hostFunctions = kvColourPluginHostFunctionCount();
    (void)hostFunctions;

    const auto define = entryPoint<KvColourPluginDefineFn>(module, "kvColourPluginDefine");
    const auto paramsChanged = entryPoint<KvColourPluginParamsChangedFn>(module, "kvColourPluginParamsChanged");
    const auto hasEffect = entryPoint<KvColourPluginHasEffectFn>(module, "kvColourPluginHasEffect");
    const auto lookup = entryPoint<KvColourPluginLookupFn>(module, "kvColourPluginLookup");
    const auto copyUserData = entryPoint<KvColourPluginCopyUserDataFn>(module, "kvColourPluginCopyUserData");
    const auto deleteUserData = entryPoint<KvColourPluginDeleteUserDataFn>(module, "kvColourPluginDeleteUserData");
    if (!define || !lookup)
        return nullptr;
    PluginColourLUT* lut = define();
    if (!lut)
        return nullptr;
    // Bound before any check, so a refused LUT still releases its user data.
    lut->defineFn_ = define;
    lut->paramsChangedFn_ = paramsChanged;
    lut->hasEffectFn_ = hasEffect;
    lut->lookupFn_ = lookup;
    lut->copyUserDataFn_ = copyUserData;
    lut->deleteUserDataFn_ = deleteUserData;

    // Undefined parameters have no values, which the editor, the XML and the
    // comparison all need; a nameless kind could be neither found nor saved.
    std::string problem;
    if (lut->typeName_.empty()) {
        problem = "has no type name";
    } else {
        for (size_t i = 0; i < lut->params_.size(); ++i) {
            if (!lut->params_[i].value_ || !lut->params_[i].default_) {
                problem = "leaves parameter " + std::to_string(i) + " undefined";
                break;
            }
        }
    }
    if (!problem.empty()) {
        std::fprintf(stderr, "Colour plugin \"%s\" %s; not loaded\n", module.path().c_str(), problem.c_str());
        delete lut;
        return nullptr;
    }
    return lut;
}

void PluginColourLUT::keepModuleLoaded(std::unique_ptr<DSO> module)
{
    if (!module)
        return;
    static std::mutex mutex;
    // Never destroyed: unloading at exit would pull code from under LUTs
    // that are destroyed later (their destructors call into the plug-in).
    static auto* kept = new std::vector<DSO*>;
    const std::lock_guard<std::mutex> lock(mutex);
    kept->push_back(module.release());
}

// ---------------------------------------------------------------------------

const PluginColourLUT::PluginParamGroup* PluginColourLUT::getGroup(int index) const
{
    return unsigned(index) < groups_.size() ? &groups_[size_t(index)] : nullptr;
}

const PluginColourLUT::PluginParam* PluginColourLUT::getParam(int index) const
{
    return unsigned(index) < params_.size() ? &params_[size_t(index)] : nullptr;
}

PluginColourLUT::PluginParam* PluginColourLUT::getParam(int index)
{
    return unsigned(index) < params_.size() ? &params_[size_t(index)] : nullptr;
}

bool PluginColourLUT::defineGroup(int index, const char* name, const char* label)
{
    if (unsigned(index) >= groups_.size())
        return false;
    groups_[size_t(index)].name_ = text(name);
    groups_[size_t(index)].label_ = text(label);
    return true;
}

bool PluginColourLUT::defineParam(int index, int group, const char* name, const char* label, int kind, int count,
                                  const char* const* items)
{
    if (unsigned(index) >= params_.size() || kind < TOGGLE_ || kind > ENUM_)
        return false;
    if (count < 0 || (count > 0 && !items))
        return false;
    PluginParam& param = params_[size_t(index)];
    param.type_ = kind;
    param.group_ = group;
    param.name_ = text(name);
    param.label_ = text(label);
    delete param.value_;
    delete param.default_;
    param.value_ = newValue(kind, count, items);
    param.default_ = param.value_->clone();
    param.row_ = index;
    param.column_ = 0;
    markTablesStale();
    return true;
}

bool PluginColourLUT::setParamLimits(int index, float min, float max, int mode)
{
    PluginParam* param = getParam(index);
    if (!param || !param->value_ || !param->default_)
        return false;
    if (mode < 1 || mode > 3)
        mode = 0;
    const ParamRange range(double(min), double(max), mode);
    if (param->type_ == INT_) {
        static_cast<IntParam*>(param->default_)->range() = range;
        static_cast<IntParam*>(param->value_)->range() = range;
        return true;
    }
    if (param->type_ == FLOAT_) {
        static_cast<FloatParam*>(param->default_)->range() = range;
        static_cast<FloatParam*>(param->value_)->range() = range;
        return true;
    }
    return false;
}

bool PluginColourLUT::setDefaultParamValue(int index, float value)
{
    PluginParam* param = getParam(index);
    if (!param || !param->isNumeric())
        return false;
    for (unsigned c = 0; c < param->value_->numComponents(); ++c)
        if (!setDefaultParamComponentValue(index, int(c), value))
            return false;
    return true;
}

bool PluginColourLUT::setDefaultParamComponentValue(int index, int component, float value)
{
    PluginParam* param = getParam(index);
    if (!param || !param->isNumeric() || !validComponent(param->value_, component)
        || !validComponent(param->default_, component))
        return false;
    param->default_->setComponent(unsigned(component), double(value));
    param->value_->setComponent(unsigned(component), double(value));
    markTablesStale();
    return true;
}

void PluginColourLUT::setDefaultParamStringValue(int index, const char* value)
{
    PluginParam* param = getParam(index);
    if (!param || !param->isText() || !param->default_)
        return;
    static_cast<StringParam*>(param->default_)->setValue(text(value));
    static_cast<StringParam*>(param->value_)->setValue(text(value));
    markTablesStale();
}

void PluginColourLUT::setParamRowColumnHint(int index, int row, int column)
{
    if (PluginParam* param = getParam(index)) {
        param->row_ = row;
        param->column_ = column;
    }
}

void PluginColourLUT::setParamValue(int index, float value)
{
    PluginParam* param = getParam(index);
    if (!param || !param->isNumeric())
        return;
    for (unsigned c = 0; c < param->value_->numComponents(); ++c)
        setParamComponentValue(index, int(c), value);
}

void PluginColourLUT::setParamComponentValue(int index, int component, float value)
{
    PluginParam* param = getParam(index);
    if (!param || !param->isNumeric() || !validComponent(param->value_, component))
        return;
    const double before = param->value_->getComponent(unsigned(component));
    param->value_->setComponent(unsigned(component), double(value));
    // Tables sampled before the change would show the old mapping.
    if (param->value_->getComponent(unsigned(component)) != before)
        markTablesStale();
}

void PluginColourLUT::setParamStringValue(int index, const char* value)
{
    PluginParam* param = getParam(index);
    if (!param || !param->isText())
        return;
    auto* string = static_cast<StringParam*>(param->value_);
    const std::string next = text(value);
    if (string->value() == next)
        return;
    string->setValue(next);
    markTablesStale();
}

float PluginColourLUT::getParamValue(int index) const
{
    return getParamComponentValue(index, 0);
}

float PluginColourLUT::getParamComponentValue(int index, int component) const
{
    const PluginParam* param = getParam(index);
    if (!param || !param->isNumeric() || !validComponent(param->value_, component))
        return 0.0f;
    return float(param->value_->getComponent(unsigned(component)));
}

std::string PluginColourLUT::getParamStringValue(int index) const
{
    const PluginParam* param = getParam(index);
    if (!param || !param->isText())
        return std::string();
    return static_cast<const StringParam*>(param->value_)->value();
}
