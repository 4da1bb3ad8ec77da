#pragma once

#include "prefs/Preferences.h"

#include <cstdint>
#include <string>

// Export: the defaults with which images, movies and scenes leave the
// application (folder, image format or "MOV" for a movie, codec and quality,
// frame-number padding, switches of the image export), and the last format
// and path the scene-export node used for cameras and for lens data.
class ExportPrefs : public Preferences
{
public:
    explicit ExportPrefs(int32_t scope);
    ExportPrefs(const ExportPrefs& other);
    ExportPrefs& operator=(const ExportPrefs& other);

    QString getKey() const override;
    ~ExportPrefs() override;
    Preferences* clone() const override;
    bool operator==(const Preferences& other) const override;
    bool operator!=(const Preferences& other) const override;
    void setDefaults() override;
    // The codec and quality are written only for the format "MOV".
    XMLElement* getXML() const override;
    // Starts from the defaults. A format that no registered image format
    // answers becomes the first registered one; a stored "MOV" is kept with
    // its codec and quality unless a movie server answers without codecs.
    // Of the switches, "exportInfoFile",
    // "exportSequential" and "preserveHardLinks" read as true when absent.
    void setXML(const XMLElement* element) override;

    // The word that stands for a movie in place of an image format.
    static const char* const kMovieFormat;
    // Four characters, the first in the high byte; a zero byte ends the text.
    static std::string codecText(int32_t code);
    static int32_t codecFromText(const std::string& text);

    // The name of the first registered image format that can write (the
    // default format), or of the first registered one; empty when none.
    static std::string firstWritableFormat();
    static std::string firstRegisteredFormat();
    // A movie server answers and offers at least one codec.
    static bool moviesAvailable();
    // The format an export should use on this machine: the stored one, or in
    // place of a movie that cannot be written here the default image format.
    std::string getEffectiveFormat() const;

    // May hold a path alias ("project:/export").
    std::string defaultExportDirectory_;
    std::string defaultFormat_;
    int32_t defaultQuicktimeCodec_ = 0;
    // 0 Minimum, 1 Low, 2 Normal, 3 High, 4 Maximum, 5 Lossless.
    int32_t defaultQuicktimeQuality_ = 2;
    uint32_t frameNumberPadding_ = 4;
    bool dpxExportAlpha_ = false;
    bool exportSourceHeader_ = false;
    bool exportInfoFile_ = true;
    bool exportSequential_ = true;
    bool preserveHardLinks_ = false;
    std::string defaultExportNodeFormat_;
    std::string defaultExportNodePath_;
    std::string lensDefaultExportNodeFormat_;
    std::string lensDefaultExportNodePath_;
};
