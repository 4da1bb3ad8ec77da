#pragma once

#include <string>

// A run-time module (a shared library loaded by path). Loading never throws:
// a module that does not load leaves the handle empty, getProcAddress answers
// null for every name and errorString gives the loader's reason.
class DSO
{
public:
    // An empty path (or a null C string) loads nothing and keeps error code 0.
    explicit DSO(const std::string& path);
    explicit DSO(const char* path);
    virtual ~DSO();

    DSO(const DSO&) = delete;
    DSO& operator=(const DSO&) = delete;

    const std::string& path() const { return path_; }
    bool isLoaded() const;

    // 0 after a successful load and when nothing was attempted, non-zero when
    // the load failed.
    int errorCode() const;
    // The loader's message for the failed load (dlerror text); empty when
    // errorCode() is 0.
    std::string errorString() const;

    // The exported function or variable of that name; null when the module
    // has no such export or no module is loaded.
    void* getProcAddress(const char* name) const;
    void* getProcAddress(const std::string& name) const { return getProcAddress(name.c_str()); }

private:
    struct Private;

    void load();

    std::string path_;
    Private* d_;
};
