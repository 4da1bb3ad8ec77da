#pragma once

#include "colour/ColourLUT3D.h"
#include "colour/ColourPluginHost.h"

#include <memory>
#include <string>
#include <vector>

class DSO;
class Param;

// The LUT kind a colour plug-in defines: a fixed list of parameter groups and
// parameters that the plug-in declares through the host functions, and the
// plug-in's entry points, which map colours and hear about value changes.
// The registered prototype and every clone of it call into the plug-in's
// module, so modules that gave a LUT kind stay loaded for the life of the
// process (see keepModuleLoaded).
class PluginColourLUT : public ColourLUT3D
{
public:
    enum Kind
    {
        UNDEFINED_ = 0,
        TOGGLE_ = KV_PARAM_TOGGLE,
        INT_ = KV_PARAM_INT,
        FLOAT_ = KV_PARAM_FLOAT,
        STRING_ = KV_PARAM_STRING,
        FILENAME_ = KV_PARAM_FILENAME,
        RGB_ = KV_PARAM_RGB,
        ENUM_ = KV_PARAM_ENUM
    };

    // One titled box of the plug-in's editor.
    class PluginParamGroup
    {
    public:
        virtual ~PluginParamGroup();

        std::string name_;
        std::string label_;
    };

    // One parameter: its kind, its group, its current and default values
    // (null until defined) and where the editor puts it.
    class PluginParam
    {
    public:
        PluginParam() = default;
        PluginParam(const PluginParam& other);
        // Both kinds should match (reported otherwise); values are copied
        // into the existing objects.
        PluginParam& operator=(const PluginParam& other);
        virtual ~PluginParam();

        bool isNumeric() const;
        bool isText() const;

        int type_ = UNDEFINED_;
        int group_ = 0;
        Param* value_ = nullptr;
        Param* default_ = nullptr;
        std::string name_;
        std::string label_;
        int row_ = -1;
        int column_ = -1;
    };

    // Negative counts count as 0.
    PluginColourLUT(const char* name, int numGroups, int numParams);
    // The copy gets its own user data from the plug-in's copy function.
    PluginColourLUT(const PluginColourLUT& other);
    // Tells the plug-in to release its user data.
    ~PluginColourLUT() override;

    using ColourLUT3D::operator=;
    ColourLUT& operator=(const ColourLUT& other) override;
    PluginColourLUT& operator=(const PluginColourLUT& other);
    bool copyFrom(const ColourLUT& other) override;
    PluginColourLUT* clone() const override;
    // Same type, same number of parameters, every current value equal, and
    // the same enabled state.
    bool operator==(const ColourLUT& other) const override;
    std::string type() const override;
    std::string getDescription() const override;
    // Toggle, integer, float and enumeration values go back to their
    // defaults; the plug-in hears which changed.
    void reset() override;
    // The plug-in's lookup; unchanged while no plug-in is bound.
    void lookup(float& red, float& green, float& blue) const override;
    // The base element, then each parameter's "param" element under the
    // attribute "paramId" holding the parameter's name.
    XMLElement* getXML() const override;
    // Reads the values of the "param" children whose "paramId" names a
    // parameter; defaults stay, and the plug-in is not told.
    bool setXML(const XMLElement* element) override;

    // The plug-in's answer; true when it does not say.
    virtual bool computeHasEffect() const;

    // Reports changed values to the plug-in (at least one index).
    void paramsChanged(const std::vector<int>& indices);

    // A new LUT from a module's kvColourPluginDefine, bound to its entry
    // points, or null when the module is no colour plug-in or its LUT is
    // unusable (why is written to standard error). The caller owns it.
    static PluginColourLUT* loadColourPlugin(DSO& module);
    // Keeps a module that gave a LUT kind loaded until the process ends:
    // LUTs of its kind may outlive the manager and still call into it.
    static void keepModuleLoaded(std::unique_ptr<DSO> module);

    // The operations behind the host functions. Indices are checked; see
    // ColourPluginHost.h.
    bool defineGroup(int index, const char* name, const char* label);
    bool defineParam(int index, int group, const char* name, const char* label, int kind, int count = 0,
                     const char* const* items = nullptr);
    bool setParamLimits(int index, float min, float max, int mode);
    bool setDefaultParamValue(int index, float value);
    bool setDefaultParamComponentValue(int index, int component, float value);
    void setDefaultParamStringValue(int index, const char* text);
    void setParamRowColumnHint(int index, int row, int column);
    void setParamValue(int index, float value);
    void setParamComponentValue(int index, int component, float value);
    void setParamStringValue(int index, const char* text);
    float getParamValue(int index) const;
    float getParamComponentValue(int index, int component) const;
    // Empty for other kinds and invalid indices.
    std::string getParamStringValue(int index) const;
    void setUserData(void* data) { userData_ = data; }
    void* getUserData() const { return userData_; }

    int getNumGroups() const { return int(groups_.size()); }
    int getNumParams() const { return int(params_.size()); }
    // Null for an invalid index.
    const PluginParamGroup* getGroup(int index) const;
    const PluginParam* getParam(int index) const;
    PluginParam* getParam(int index);
    // Whether the plug-in's entry points are bound.
    bool isBound() const { return lookupFn_ != nullptr; }

private:
    void releaseUserData();
    void adoptUserDataOf(const PluginColourLUT& other);

    std::string typeName_;
    std::vector<PluginParamGroup> groups_;
    std::vector<PluginParam> params_;
    KvColourPluginDefineFn defineFn_ = nullptr;
    KvColourPluginParamsChangedFn paramsChangedFn_ = nullptr;
    KvColourPluginHasEffectFn hasEffectFn_ = nullptr;
    KvColourPluginLookupFn lookupFn_ = nullptr;
    KvColourPluginCopyUserDataFn copyUserDataFn_ = nullptr;
    KvColourPluginDeleteUserDataFn deleteUserDataFn_ = nullptr;
    void* userData_ = nullptr;
};
