#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

class DSO;
class RasterFileIO;
class SequenceFileName;

// The process-wide list of image-file formats, sorted by priority. Created on
// first use with the built-in formats and those of the run-time modules in
// the two plug-in folders; deleted by the exit clean-up list.
//
// The first instance() call must happen while one thread uses the manager
// (start-up); later calls from other threads wait for the creation to finish.
// After creation the lookups may run on any thread: they only read the list
// and swap the atomic last-format pointer. Callers never delete the formats
// answered here; they clone the ones they keep or configure.
class RasterFileIOManager
{
public:
    // An empty list; instance() fills its own one.
    RasterFileIOManager();
    ~RasterFileIOManager();
    RasterFileIOManager(const RasterFileIOManager&) = delete;
    RasterFileIOManager& operator=(const RasterFileIOManager&) = delete;

    static RasterFileIOManager* instance();

    // Adds a clone of format (which stays the caller's) in front of every
    // format of equal priority. A registered format of the same name is
    // replaced unless its priority value is lower, in which case the answer
    // is false and nothing changes.
    bool registerFormat(const RasterFileIO& format);

    // The format whose short name equals name ignoring ASCII case ("dpx"
    // finds "DPX"), or null.
    RasterFileIO* findFormat(const std::string& name);
    // The format that recognises the file by its first bytes, or null.
    RasterFileIO* findFormatForFile(const SequenceFileName& file);

    int getNumFormats() const { return int(formats_.size()); }
    // index must lie in 0..getNumFormats()-1; null otherwise.
    RasterFileIO* getFormat(int index) const;
    // The last format found by either lookup, or null.
    RasterFileIO* getLastFormat() const { return lastFormat_.load(std::memory_order_acquire); }

    // Registers the formats built into the program, in their fixed order.
    void registerBuiltinFormats();
    // Loads the modules of one folder (an absolute path; anything else is
    // skipped so that nothing is ever loaded from the current folder). Only
    // files named "*.so" that pass ModuleFileCheck (nobody but the user or
    // root could have put them there) are tried. Messages, refusals with
    // their reason among them, go to the standard error stream.
    void loadModules(const std::string& folder);
    int getNumModules() const { return int(modules_.size()); }

private:
    static void deleteInstance();

    std::vector<std::unique_ptr<RasterFileIO>> formats_;
    std::vector<std::unique_ptr<DSO>> modules_;
    std::atomic<RasterFileIO*> lastFormat_{nullptr};
};

// The program's registration entry point for run-time format modules: a
// module's initialiseRasterFileIO() calls it with each of its formats (a
// clone is kept). The program exports it (the executable is linked with its
// symbols exported), so modules link against nothing of their own for it.
extern "C" __attribute__((visibility("default"))) bool kvRegisterRasterFileIO(const RasterFileIO* format);
