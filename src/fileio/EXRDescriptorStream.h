#pragma once

#include <OpenEXR/ImfIO.h>

#include <cstdint>

// An OpenEXR output stream on an open descriptor (a save's own temporary),
// so that the library writes into that file and no other. OpenEXR finishes
// a file (its table of line offsets) in a destructor that swallows errors:
// failed() still tells of any write that did not reach the file.
class EXRDescriptorStream : public Imf::OStream
{
public:
    // fd stays the caller's; name is for the library's messages.
    EXRDescriptorStream(int fd, const char* name);

    // Throws (and marks the stream failed) when the bytes cannot be written.
    void write(const char c[], int n) override;
    uint64_t tellp() override { return position_; }
    void seekp(uint64_t position) override { position_ = position; }

    bool failed() const { return failed_; }

private:
    int fd_;
    uint64_t position_ = 0;
    bool failed_ = false;
};
