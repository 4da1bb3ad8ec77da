#pragma once

// Collects the check reports (KV_ASSERT) written while it lives, so a test can
// tell which checks fired.

#include "utils/KvAssert.h"

#include <cstdio>
#include <string>

class AssertionCapture
{
public:
    AssertionCapture() : file_(std::tmpfile()) { kvSetAssertionStream(&file_); }
    ~AssertionCapture()
    {
        kvSetAssertionStream(nullptr);
        if (file_)
            std::fclose(file_);
    }
    AssertionCapture(const AssertionCapture&) = delete;
    AssertionCapture& operator=(const AssertionCapture&) = delete;

    std::string text()
    {
        std::string out;
        if (!file_)
            return out;
        std::fflush(file_);
        std::rewind(file_);
        char chunk[512];
        size_t n;
        while ((n = std::fread(chunk, 1, sizeof(chunk), file_)) > 0)
            out.append(chunk, n);
        return out;
    }

    // How many checks fired.
    int reports()
    {
        const std::string t = text();
        int count = 0;
        for (size_t p = t.find("Assertion '"); p != std::string::npos; p = t.find("Assertion '", p + 1))
            ++count;
        return count;
    }

private:
    FILE* file_;
};
