#pragma once

// Runs oiiotool, the independent reader and writer the format and clip
// tests check against, and reads its --dumpdata listing. Header-only so that
// each test program takes what it uses.

#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace imagetool {

inline QString oiiotool()
{
    return QStandardPaths::findExecutable(QStringLiteral("oiiotool"));
}

// Runs oiiotool with the arguments; its standard output goes to out. True
// when it ran and exited with 0.
inline bool run(const QStringList& arguments, std::string* out = nullptr, std::string* err = nullptr)
{
    const QString tool = oiiotool();
    if (tool.isEmpty())
        return false;
    QProcess process;
    process.start(tool, arguments);
    if (!process.waitForFinished(60000))
        return false;
    if (out)
        *out = process.readAllStandardOutput().toStdString();
    if (err)
        *err = process.readAllStandardError().toStdString();
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// The pixels of an image as oiiotool decodes them: the first row of the
// listing is the top of the picture. Integer formats list their codes
// first; those are the values kept.
struct Dump
{
    int width = 0;
    int height = 0;
    int channels = 0;
    std::vector<double> values; // row by row from the top, channel by channel

    double at(int column, int rowFromTop, int channel) const
    {
        return values[(size_t(rowFromTop) * size_t(width) + size_t(column)) * size_t(channels) + size_t(channel)];
    }
};

inline bool dump(const std::string& path, Dump& result)
{
    std::string out;
    // Values as stored: no premultiplication by an alpha channel.
    if (!run({QStringLiteral("--iconfig"), QStringLiteral("oiio:UnassociatedAlpha"), QStringLiteral("1"),
              QStringLiteral("--dumpdata"), QString::fromStdString(path)},
             &out))
        return false;
    std::istringstream lines(out);
    std::string line;
    result = Dump();
    struct Pixel
    {
        int x, y;
        std::vector<double> v;
    };
    std::vector<Pixel> pixels;
    while (std::getline(lines, line)) {
        const size_t at = line.find("Pixel (");
        if (at == std::string::npos) {
            // "name :    5 x    3, 4 channel, uint8 targa"
            const size_t x = line.find(" x ");
            const size_t ch = line.find(" channel");
            if (x != std::string::npos && ch != std::string::npos) {
                const size_t colon = line.rfind(':', x);
                result.width = std::atoi(line.c_str() + colon + 1);
                result.height = std::atoi(line.c_str() + x + 3);
                const size_t comma = line.rfind(',', ch);
                result.channels = std::atoi(line.c_str() + comma + 1);
            }
            continue;
        }
        Pixel p;
        std::sscanf(line.c_str() + at, "Pixel (%d, %d)", &p.x, &p.y);
        std::string rest = line.substr(line.find(':', at) + 1);
        const size_t paren = rest.find('(');
        if (paren != std::string::npos)
            rest = rest.substr(0, paren);
        std::istringstream numbers(rest);
        double v;
        while (numbers >> v)
            p.v.push_back(v);
        pixels.push_back(p);
    }
    if (result.width <= 0 || result.height <= 0 || result.channels <= 0)
        return false;
    result.values.assign(size_t(result.width) * size_t(result.height) * size_t(result.channels), 0.0);
    for (const Pixel& p : pixels) {
        if (p.x < 0 || p.x >= result.width || p.y < 0 || p.y >= result.height ||
            int(p.v.size()) != result.channels)
            return false;
        for (int c = 0; c < result.channels; ++c)
            result.values[(size_t(p.y) * size_t(result.width) + size_t(p.x)) * size_t(result.channels) + size_t(c)] =
                p.v[size_t(c)];
    }
    return pixels.size() == size_t(result.width) * size_t(result.height);
}

inline std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void writeFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

} // namespace imagetool
