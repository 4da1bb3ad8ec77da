#pragma once

// Binary exchange with the numpy transcriptions of the tracking engine:
// plain values in the machine's order, written by the test and read back from
// what the script wrote.

#include "testsupport/ReferencePython.h"

#include <gtest/gtest.h>

#include <QString>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

template <class T>
void appendBytes(std::string& out, const T& value)
{
    out.append(reinterpret_cast<const char*>(&value), sizeof(T));
}

// Reads the reference output in order; past its end it gives zeros and
// counts on, so that a short output fails the checks rather than the test
// program.
struct ByteReader
{
    std::string bytes;
    size_t at = 0;

    template <class T>
    T get()
    {
        T value{};
        if (at + sizeof(T) <= bytes.size())
            std::memcpy(&value, bytes.data() + at, sizeof(T));
        at += sizeof(T);
        return value;
    }
    const char* take(size_t n)
    {
        const char* p = bytes.data() + std::min(at, bytes.size());
        at += n;
        return p;
    }
    bool overrun() const { return at > bytes.size(); }
};

// Runs "python script IN OUT" from the test data folder with input as IN, in
// a scratch folder removed afterwards; what the script wrote to OUT (empty,
// with a failure, when it did not run).
inline std::string runReferenceScript(const QString& python, const char* script, const std::string& input)
{
    char pattern[] = "/tmp/kv-reference-XXXXXX";
    if (!mkdtemp(pattern)) {
        ADD_FAILURE() << "no scratch folder for " << script;
        return {};
    }
    const std::string dir = pattern;
    std::ofstream(dir + "/in.bin", std::ios::binary).write(input.data(), std::streamsize(input.size()));
    const char* data = std::getenv("KV_TEST_DATA_DIR");
    const ReferencePython::Result run = ReferencePython::run(
        python, {QString::fromStdString(std::string(data ? data : ".") + "/" + script),
                 QString::fromStdString(dir + "/in.bin"), QString::fromStdString(dir + "/out.bin")},
        300000);
    EXPECT_TRUE(run.succeeded()) << run.err;
    std::ifstream file(dir + "/out.bin", std::ios::binary);
    std::string out((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::filesystem::remove_all(dir);
    return out;
}

// A parameterised test's name made of its case's description.
inline std::string caseTestName(const char* description)
{
    std::string name;
    for (const char* p = description; *p; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
}
