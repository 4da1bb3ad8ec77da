#pragma once

#include "prefs/Preferences.h"

#include <cstdint>

// Disk I/O: the direct-I/O switch of frame and movie-file reading, the chunk
// sizes in which movie files are read and written, and how many frames the
// player reads ahead with how many threads.
class DiskIOPrefs : public Preferences
{
public:
    // Chunk sizes are whole MiB between these bounds. The movie file takes
    // its transfer lengths as signed 32-bit counts, so a size stays below
    // 2 GiB.
    static constexpr uint32_t kChunkStep = 1048576;
    static constexpr uint32_t kMaxChunkSize = 2047u * kChunkStep;

    DiskIOPrefs(int32_t scope, int32_t defaultNumPreload);
    DiskIOPrefs(const DiskIOPrefs& other);
    DiskIOPrefs& operator=(const DiskIOPrefs& other);

    QString getKey() const override;
    ~DiskIOPrefs() override;
    Preferences* clone() const override;
    // defaultNumPreload_ takes no part.
    bool operator==(const Preferences& other) const override;
    bool operator!=(const Preferences& other) const override;
    void setDefaults() override;
    XMLElement* getXML() const override;
    // Children that are missing, or whose text does not read, keep the
    // group's current value; the defaults are not restored first.
    void setXML(const XMLElement* element) override;

    // A size below 1 MiB becomes 1 MiB, others are raised to the next whole
    // MiB and held at kMaxChunkSize.
    void setReadChunkSize(uint64_t bytes);
    void setWriteChunkSize(uint64_t bytes);
    static uint32_t roundChunkSize(uint64_t bytes);

    bool directIO_ = true;
    // Bytes; 0 means unset (the movie file then takes its own default).
    uint32_t readChunkSize_ = 4194304;
    uint32_t writeChunkSize_ = 4194304;
    // Stored as read; users clamp to what they can do.
    uint32_t numPreload_ = 1;
    uint32_t numReadThreads_ = 1;
    // Not stored, never compared.
    int32_t defaultNumPreload_ = 1;
};
