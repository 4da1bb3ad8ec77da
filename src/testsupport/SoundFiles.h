#pragma once

// Sound files for tests: real ones made by sox, which shares no code with the
// program's reader, and hand-built AIFF headers for the values no tool
// writes (a rate of zero, infinity or NaN).
//
//     ASSERT_TRUE(SoundFiles::sox(folder + "/tone.wav", 48000, 2, 16, 96000));

#include <QProcess>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace SoundFiles {

// A sine tone of `samples` sample frames at `rate` Hz with `channels`
// channels of `bits`-bit samples, in the format the extension names
// (".wav", ".aiff", ...). encoding is sox's -e word ("signed-integer",
// "unsigned-integer", "floating-point") or empty for the format's default.
// True when sox made the file.
inline bool sox(const std::string& path, int rate, int channels, int bits, int64_t samples,
                const std::string& encoding = std::string())
{
    QStringList arguments{QStringLiteral("-q"), QStringLiteral("-D"),
                          QStringLiteral("-r"), QString::number(rate),
                          QStringLiteral("-c"), QString::number(channels),
                          QStringLiteral("-n"),
                          QStringLiteral("-b"), QString::number(bits)};
    if (!encoding.empty())
        arguments << QStringLiteral("-e") << QString::fromStdString(encoding);
    arguments << QString::fromStdString(path) << QStringLiteral("synth")
              << QString::number(samples) + QStringLiteral("s") << QStringLiteral("sine") << QStringLiteral("440")
              << QStringLiteral("vol") << QStringLiteral("0.5");
    QProcess process;
    process.start(QStringLiteral("sox"), arguments);
    if (!process.waitForStarted(10000) || !process.waitForFinished(60000))
        return false;
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// An AIFF file of one channel of 16-bit silence whose sample rate is the
// 80-bit extended number of the given sign-and-exponent word and mantissa
// (16383 and 1 << 63 is 1 Hz; 0x7fff and 1 << 63 is infinity).
inline bool aiffWithRate(const std::string& path, uint16_t exponentWord, uint64_t mantissa, uint32_t frames)
{
    std::vector<unsigned char> bytes;
    auto put = [&bytes](uint64_t value, int size) {
        for (int i = size - 1; i >= 0; --i)
            bytes.push_back(static_cast<unsigned char>(value >> (8 * i)));
    };
    auto tag = [&bytes](const char* text) { bytes.insert(bytes.end(), text, text + 4); };
    const uint32_t data = frames * 2u;
    tag("FORM");
    put(4 + 8 + 18 + 8 + 8 + data, 4);
    tag("AIFF");
    tag("COMM");
    put(18, 4);
    put(1, 2);
    put(frames, 4);
    put(16, 2);
    put(exponentWord, 2);
    put(mantissa, 8);
    tag("SSND");
    put(8 + data, 4);
    put(0, 4);
    put(0, 4);
    bytes.resize(bytes.size() + data, 0);
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
}

} // namespace SoundFiles
