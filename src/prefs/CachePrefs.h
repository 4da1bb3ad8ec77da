#pragma once

#include "prefs/Preferences.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <string>

// The preferences of the frame cache: the largest size of the in-memory
// raster cache, and, for groups built with the per-effect option, a disk-cache
// switch per effect type.
//
// The cache size always lies between 128 MiB and the process-wide ceiling
// (getMaxCacheSize), the floor winning when the two conflict. It is stored as
// byte-size text ("2 Gb", "1.50 Gb").
class CachePrefs : public Preferences
{
public:
    enum EditorOption { PER_EFFECT_DISK_CACHE = 1 };

    static constexpr const char* KEY = "cache";
    static constexpr uint64_t MIN_CACHE_SIZE = uint64_t(128) << 20;

    CachePrefs(int32_t scope, int32_t editorOptions);
    CachePrefs(const CachePrefs& other);
    CachePrefs& operator=(const CachePrefs& other);

    QString getKey() const override;
    ~CachePrefs() override;
    Preferences* clone() const override;
    bool operator==(const Preferences& other) const override;
    bool operator!=(const Preferences& other) const override;
    void setDefaults() override;
    XMLElement* getXML() const override;
    void setXML(const XMLElement* element) override;

    // Stores the size clamped into MIN_CACHE_SIZE .. getMaxCacheSize().
    void setCacheSize(uint64_t bytes);
    uint64_t getCacheSize() const { return cacheSize_; }

    // The type's switch; false for a type the map does not hold.
    bool getDiskCache(const std::string& typeName) const;
    // False, changing nothing, for a type the map does not hold: the map
    // never gains a name after construction.
    bool setDiskCache(const std::string& typeName, bool on);
    const std::map<std::string, bool>& getDiskCacheMap() const { return diskCache_; }

    int32_t getEditorOptions() const { return editorOptions_; }

    // The process-wide ceiling of the cache size, 0 until the main window
    // sets it (before any group is built) from maxCacheSizeFor.
    static void setMaxCacheSize(uint64_t bytes);
    static uint64_t getMaxCacheSize();
    // 95 % of the physical memory counted in whole MiB.
    static uint64_t maxCacheSizeFor(uint64_t physicalMemory);
    // The default size for that much memory before clamping: a quarter,
    // rounded down to whole MiB.
    static uint64_t defaultCacheSizeFor(uint64_t physicalMemory);

protected:
    // Filled once, at construction, with every effect type (all false) when
    // the per-effect option is set. Listing the effect types needs the
    // effect manager, which this library does not have yet, so for now the
    // map stays empty.
    std::map<std::string, bool> diskCache_;

private:
    uint64_t cacheSize_ = MIN_CACHE_SIZE;
    int32_t editorOptions_;

    static std::atomic<uint64_t> maxCacheSize_;
};
