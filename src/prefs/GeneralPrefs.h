#pragma once

#include "prefs/Preferences.h"

#include <QColor>
#include <QString>

#include <cstdint>

// The settings that belong to no single tool: undo depth, manipulator size,
// tracker nudging, processor use, scene units, stereo comfort-zone figures,
// object import defaults and interface switches. Key "general"; reading an
// element restores every default first, so a scope that holds "general"
// replaces the whole group.
class GeneralPrefs : public Preferences
{
public:
    static const char* const KEY;

    // Length unit codes of the stereo figures; any other code counts as metres.
    enum LengthUnit { MILLIMETRES = 0, CENTIMETRES = 1, INCHES = 2, FEET = 3, METRES = 4 };

    // Bits of the editor options, each adding rows to the page.
    enum EditorOption : uint32_t {
        EDIT_UNDO_LEVELS = 1,
        EDIT_FINAL_RENDER_IN_BATCH = 4,
        EDIT_PROCESSING_CPUS = 8,
        EDIT_UNITS = 16,
        EDIT_SUPPORT_EMAIL = 32,
        EDIT_MANIPULATOR_SCALE = 64,
        EDIT_NUDGE_AMOUNT = 128,
        EDIT_STEREO = 256,
        EDIT_NODE_SORT = 512,
        EDIT_MAX_OBJECT_FILE_SIZE = 1024,
        EDIT_DEFAULT_OBJECT_COORD = 2048
    };
    // The options the application gives its group.
    static constexpr uint32_t APPLICATION_EDITOR_OPTIONS = 3793;

    GeneralPrefs(int32_t scope, const QString& appName, const QString& appVersion, uint32_t editorOptions);
    GeneralPrefs(const GeneralPrefs& other) = default;
    GeneralPrefs& operator=(const GeneralPrefs& other) = default;
    ~GeneralPrefs() override;

    QString getKey() const override;
    Preferences* clone() const override;
    bool operator==(const Preferences& other) const override;
    bool operator!=(const Preferences& other) const override;
    void setDefaults() override;
    XMLElement* getXML() const override;
    void setXML(const XMLElement* element) override;

    static double convertLength(double value, int fromCode, int toCode);
    static QString getLengthUnitName(int code);

    float getStereoComfortDistance(int unitCode) const;
    void setStereoComfortDistance(float value, int unitCode);
    float getStereoComfortWidth(int unitCode) const;
    void setStereoComfortWidth(float value, int unitCode);

    QString getBrowserPath() const { return browserPath_; }
    QString getUnits() const { return units_; }
    QString getSupportEmail() const { return supportEmail_; }

    const QString& getAppName() const { return appName_; }
    const QString& getAppVersion() const { return appVersion_; }
    uint32_t getEditorOptions() const { return editorOptions_; }

    // Stored settings (the page and the application read and write them).
    int undoLevel_;
    int manipulatorScale_;
    float nudgeAmount_;
    bool rightHanded_;
    bool autoVersionCheck_;
    bool splitClipsAtMissingFrames_;
    bool osNativeFileBrowser_;
    bool writeCleanupFlow_;
    bool finalRenderInBatch_;
    // 0 all processors, n > 0 only n, -n all but n.
    int CPUs_;
    int processingCPUs_;
    QString browserPath_;
    QString units_;
    QString supportEmail_;
    bool nodeSort_;
    // In metres; the unit codes only choose how the page shows them.
    float stereoComfortDistance_;
    int stereoComfortDistanceUnit_;
    float stereoComfortWidth_;
    int stereoComfortWidthUnit_;
    bool stereoLogScale_;
    bool displayCalculator_;
    QColor groundPlaneColour_;
    float groundPlaneThickness_;
    // Megabytes (2^20 bytes).
    float maxObjectFileSize_;
    // 0 left-handed, 1 right-handed; 0 Y up, 1 Z up.
    int defaultObjectHand_;
    int defaultObjectUp_;

private:
    // Given at construction; copied, never stored or compared.
    QString appName_;
    QString appVersion_;
    uint32_t editorOptions_;
};
