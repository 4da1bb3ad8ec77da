#pragma once

// A scratch data file for binary record tests: a payload written through
// DataFileWriter, read back through DataFileReader, and its raw bytes for
// checking the layout independently of the reader.

#include "utils/DataFileReader.h"
#include "utils/DataFileWriter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

class DataFileScratch
{
public:
    DataFileScratch()
    {
        char pattern[] = "/tmp/kv-geometry-test-XXXXXX";
        const char* made = mkdtemp(pattern);
        EXPECT_NE(made, nullptr);
        dir_ = made ? made : "/tmp";
        path_ = dir_ + "/record.dat";
    }
    ~DataFileScratch()
    {
        reader_.reset();
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }

    template <class Fill>
    void write(Fill fill)
    {
        reader_.reset();
        DataFileWriter writer(path_);
        ASSERT_TRUE(writer.open(header()));
        fill(writer.buffer());
        ASSERT_TRUE(writer.commit());
    }

    // A payload of raw bytes after the header line (damaged records).
    void writeBytes(const std::vector<unsigned char>& payload)
    {
        reader_.reset();
        std::ofstream out(path_, std::ios::binary | std::ios::trunc);
        out << header();
        out.write(reinterpret_cast<const char*>(payload.data()), std::streamsize(payload.size()));
    }

    IOReadBuffer& read()
    {
        reader_ = std::make_unique<DataFileReader>();
        EXPECT_TRUE(reader_->open(path_, header()));
        return reader_->buffer();
    }

    // The payload bytes after the header line.
    std::vector<unsigned char> bytes() const
    {
        std::ifstream in(path_, std::ios::binary);
        std::vector<unsigned char> all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const size_t skip = header().size();
        return all.size() >= skip ? std::vector<unsigned char>(all.begin() + std::ptrdiff_t(skip), all.end())
                                  : std::vector<unsigned char>();
    }

    static std::string header() { return "#GeometryTest\n"; }

private:
    std::string dir_;
    std::string path_;
    std::unique_ptr<DataFileReader> reader_;
};

// Little-endian decoding of a payload, written without the program's reader.
class ByteCursor
{
public:
    explicit ByteCursor(const std::vector<unsigned char>& bytes) : bytes_(bytes) {}

    int32_t i32() { return int32_t(u32()); }
    uint8_t u8() { return pos_ < bytes_.size() ? bytes_[pos_++] : (ok_ = false, 0); }
    float f32()
    {
        const uint32_t bits = u32();
        float f;
        std::memcpy(&f, &bits, 4);
        return f;
    }
    double f64()
    {
        const uint64_t lo = u32();
        const uint64_t hi = u32();
        const uint64_t bits = lo | (hi << 32);
        double d;
        std::memcpy(&d, &bits, 8);
        return d;
    }
    std::string str()
    {
        const int32_t n = i32();
        std::string s;
        for (int32_t i = 0; i < n && ok_; ++i)
            s.push_back(char(u8()));
        return s;
    }
    bool atEnd() const { return pos_ == bytes_.size(); }
    bool ok() const { return ok_; }

private:
    uint32_t u32()
    {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v |= uint32_t(u8()) << (8 * i);
        return v;
    }

    const std::vector<unsigned char>& bytes_;
    size_t pos_ = 0;
    bool ok_ = true;
};
