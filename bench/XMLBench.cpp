// Throughput of the XML writer and parser on a project-shaped document of a
// few megabytes: nodes with attributes, parameter values, keyframed tracks
// and scripts in CDATA. Bytes per second are the document's size.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include <QTemporaryDir>

#include "utils/UniqueId.h"
#include "utils/XMLDocument.h"
#include "utils/XMLElement.h"
#include "utils/XMLParser.h"

namespace {

std::string number(double value)
{
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

XMLElement* buildProject()
{
    XMLElement* project = new XMLElement("project");
    project->setAttribute("name", "shot_010 \"final\"");
    project->setAttribute("version", "3");
    for (int n = 0; n < 60; ++n) {
        XMLElement* node = new XMLElement("node");
        node->setAttribute("id", UniqueId::createRandom().toString());
        node->setAttribute("type", n % 2 ? "TrackerNode" : "SolverNode");
        node->setAttribute("name", "node " + std::to_string(n));
        XMLElement* params = new XMLElement("params");
        for (int p = 0; p < 20; ++p) {
            XMLElement* param = new XMLElement("param", number(p * 0.125 + n));
            param->setAttribute("name", "parameter" + std::to_string(p));
            params->addChild(param);
        }
        node->addChild(params);
        node->addChild(new XMLElement("script", "if frame < 10 and x > 0.5: result = \"a\" & 'b'"));
        XMLElement* tracks = new XMLElement("tracks");
        for (int t = 0; t < 10; ++t) {
            XMLElement* track = new XMLElement("track");
            track->setAttribute("id", UniqueId::createRandom().toString());
            for (int f = 0; f < 50; ++f) {
                XMLElement* key = new XMLElement("key");
                key->setAttribute("frame", std::to_string(f));
                key->setAttribute("x", number(100.25 + f * 1.5 + t));
                key->setAttribute("y", number(200.75 - f * 0.5 + n));
                track->addChild(key);
            }
            tracks->addChild(track);
        }
        node->addChild(tracks);
        project->addChild(node);
    }
    return project;
}

struct Fixture
{
    Fixture()
    {
        document.setRootElement(buildProject());
        char* buffer = nullptr;
        size_t length = 0;
        FILE* stream = open_memstream(&buffer, &length);
        document.write(stream);
        std::fclose(stream);
        text.assign(buffer, length);
        std::free(buffer);
    }
    XMLDocument document;
    std::string text;
};

const Fixture& fixture()
{
    static const Fixture instance;
    return instance;
}

void BM_XMLWrite(benchmark::State& state)
{
    const Fixture& f = fixture();
    FILE* devNull = std::fopen("/dev/null", "w");
    for (auto _ : state)
        benchmark::DoNotOptimize(f.document.write(devNull));
    std::fclose(devNull);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(f.text.size()));
}
BENCHMARK(BM_XMLWrite)->Unit(benchmark::kMillisecond);

void BM_XMLParseString(benchmark::State& state)
{
    const Fixture& f = fixture();
    XMLParser parser;
    for (auto _ : state) {
        std::unique_ptr<XMLElement> root(parser.parseString(f.text.c_str()));
        if (!root)
            state.SkipWithError(parser.getError().c_str());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(f.text.size()));
}
BENCHMARK(BM_XMLParseString)->Unit(benchmark::kMillisecond);

void BM_XMLParseFile(benchmark::State& state)
{
    const Fixture& f = fixture();
    FILE* file = std::tmpfile();
    std::fwrite(f.text.data(), 1, f.text.size(), file);
    XMLParser parser;
    for (auto _ : state) {
        std::rewind(file);
        std::unique_ptr<XMLElement> root(parser.parse(file, static_cast<int>(state.range(0))));
        if (!root)
            state.SkipWithError(parser.getError().c_str());
    }
    std::fclose(file);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(f.text.size()));
}
BENCHMARK(BM_XMLParseFile)->Arg(2048)->Arg(65536)->Unit(benchmark::kMillisecond);

// Saving an unchanged document: written, compared with the old file, dropped.
void BM_XMLSaveUnchanged(benchmark::State& state)
{
    const Fixture& f = fixture();
    QTemporaryDir dir;
    const std::string path = dir.filePath(QStringLiteral("project.xml")).toStdString();
    f.document.writeFile(path);
    for (auto _ : state)
        benchmark::DoNotOptimize(f.document.writeFile(path));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(f.text.size()));
}
BENCHMARK(BM_XMLSaveUnchanged)->Unit(benchmark::kMillisecond);

} // namespace
