#pragma once

// What every fuzz target shares: a private scratch folder that the program's
// folder variables point into, so that no input is written anywhere else,
// and small helpers for turning an input into files and texts.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class XMLElement;

namespace kvfuzz {

// Creates the scratch folder once (below $TMPDIR, else /dev/shm or /tmp) and points HOME,
// the XDG folders, ORBELUND_SYS_DIR, KOLVANE_APP_DIR and the log at it. The
// log goes to /dev/null: lines are formatted as usual but a long run does
// not fill the disk. Returns the folder, without a trailing "/". Every
// target calls it at the start of each input; only the first call works.
const std::string& setUp();

// The system, application and user folders of the program, each with a
// trailing "/", created on first use.
std::string systemFolder();
std::string applicationFolder();
std::string userFolder();

// Writes the bytes to the file (a path below the scratch folder), replacing
// it; creates missing folders. False when the file cannot be written.
bool writeFile(const std::string& path, const uint8_t* data, size_t size);
bool writeFile(const std::string& path, const std::string& text);

// The input as text; parsers of NUL-terminated text see it up to its first
// NUL byte.
std::string text(const uint8_t* data, size_t size);

// The text parsed as an XML document (up to its first NUL byte): its root
// element, or null when it is not a document.
std::unique_ptr<XMLElement> xmlRoot(const std::string& text);

// The input cut into lines at "\n" (at most maxLines, the last holding the
// rest).
std::vector<std::string> lines(const std::string& text, size_t maxLines);

// Aborts with the message: a broken promise of the code under test, which
// both drivers report as a crash with the input that caused it.
[[noreturn]] void fail(const char* what);

// The process environment as it stands, put back after an input that may
// change it.
class EnvironmentSnapshot
{
public:
    EnvironmentSnapshot();
    // Unsets what was added and sets back what was changed or removed.
    void restore() const;

private:
    std::map<std::string, std::string> variables_;
};

} // namespace kvfuzz

// Seeds that a target builds with the program's own writers, for the binary
// formats that the text corpus folders cannot hold. Optional: the replay
// driver runs them with the corpus files when a target defines this, and
// writes them out for libFuzzer with --write-seeds.
__attribute__((weak)) void kvFuzzGeneratedSeeds(std::vector<std::string>& seeds);
