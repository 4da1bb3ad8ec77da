// Reading formatStandards.xml: the three copies in order, the sections each
// list takes, and every error the three readers report.

#include "utils/FileLocations.h"
#include "utils/FormatStandard.h"
#include "utils/FrameRate.h"
#include "utils/PixelAspect.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

const char* const kRates = "<frameRates>"
                           "<frameRate><name>25</name><fps>25</fps></frameRate>"
                           "<frameRate><name>29.97</name><fps>30</fps><dropFrame>true</dropFrame></frameRate>"
                           "</frameRates>";
const char* const kAspects = "<pixelAspectRatios>"
                             "<pixelAspectRatio><name>Square</name><ratio>1:1</ratio></pixelAspectRatio>"
                             "<pixelAspectRatio><name>NTSC</name><ratio>11:10</ratio></pixelAspectRatio>"
                             "</pixelAspectRatios>";
const char* const kStandards = "<formatStandards>"
                               "<formatStandard><name>HD</name><resolution>1920 1080</resolution>"
                               "<frameRate>25</frameRate><pixelAspect>Square</pixelAspect></formatStandard>"
                               "</formatStandards>";

std::string file(const std::string& sections)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n\n<root>" + sections + "</root>\n";
}

std::string rate(const std::string& children)
{
    return "<frameRates><frameRate>" + children + "</frameRate></frameRates>";
}

std::string aspect(const std::string& children)
{
    return "<pixelAspectRatios><pixelAspectRatio>" + children + "</pixelAspectRatio></pixelAspectRatios>";
}

std::string standard(const std::string& children)
{
    return "<formatStandards><formatStandard>" + children + "</formatStandard></formatStandards>";
}

std::string standardWith(const char* name, const char* resolution, const char* frameRate, const char* pixelAspect)
{
    return standard(std::string("<name>") + name + "</name><resolution>" + resolution + "</resolution><frameRate>"
                    + frameRate + "</frameRate><pixelAspect>" + pixelAspect + "</pixelAspect>");
}

// Three copies of the file (system, application, user) in a temporary
// folder; an empty text leaves that copy out.
class FormatFiles : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }

    std::vector<std::string> write(const std::vector<std::string>& contents)
    {
        std::vector<std::string> paths;
        for (size_t i = 0; i < 3; ++i) {
            paths.push_back(path(i));
            std::remove(paths.back().c_str());
            if (i < contents.size() && !contents[i].empty()) {
                std::ofstream out(paths.back(), std::ios::binary);
                out << contents[i];
            }
        }
        return paths;
    }

    std::string path(size_t index) const
    {
        static const char* const names[] = {"system.xml", "application.xml", "user.xml"};
        return dir_.path().toStdString() + "/" + names[index];
    }

    QTemporaryDir dir_;
};

enum class Reader { FrameRates, PixelAspects, FormatStandards };

// The error of one reader over the three copies.
std::string readError(Reader reader, const std::vector<std::string>& paths)
{
    FrameRate rates(paths);
    PixelAspect aspects(paths);
    switch (reader) {
    case Reader::FrameRates:
        if (!rates.readFrameRates().isEmpty())
            return "(no error)";
        return rates.getError();
    case Reader::PixelAspects:
        if (!aspects.getPixelAspectRatios().isEmpty())
            return "(no error)";
        return aspects.getError();
    case Reader::FormatStandards: {
        FormatStandard standards(paths, &rates, &aspects);
        if (!standards.readStandards().isEmpty())
            return "(no error)";
        return standards.getError();
    }
    }
    return {};
}

} // namespace

TEST_F(FormatFiles, EveryErrorMessage)
{
    struct Case
    {
        Reader reader;
        std::vector<std::string> files;
        int badFile; // index of the path that ends the message; -1 for none
        std::string message;
    };
    const std::string good = file(std::string(kRates) + kAspects + kStandards);
    const std::string ratesAndAspects = std::string(kRates) + kAspects;
    const std::vector<Case> cases = {
        // Both readers of each list.
        {Reader::FrameRates, {"<root><frameRates>"}, 0, "Failed to parse "},
        {Reader::PixelAspects, {good, "<root><x></y></root>"}, 1, "Failed to parse "},
        {Reader::FormatStandards, {"<root", good}, 0, "Failed to parse "},
        {Reader::FrameRates, {file(std::string(kRates) + "<extras/>")}, 0, "Unknown element extras in "},
        {Reader::PixelAspects, {file(std::string(kAspects) + "<extras/>")}, 0, "Unknown element extras in "},
        {Reader::FormatStandards, {file("<extras/>"), good}, 0, "Unknown element extras in "},
        // The standards reader asks the rate list, which fails on a later copy.
        {Reader::FormatStandards, {good, "", "<root"}, 0, "Invalid frameRate element 25 in formatStandards section of "},

        // Frame rates.
        {Reader::FrameRates, {file("<frameRates><rate/></frameRates>")}, 0, "Invalid element rate in frameRates section of "},
        {Reader::FrameRates, {file(rate("<name>a</name><fps>25</fps><speed>1</speed>"))}, 0,
         "Unknown element speed in frameRates section of "},
        {Reader::FrameRates, {file("<frameRates><frameRate/></frameRates>")}, 0,
         "Missing frameRate element in frameRates section of "},
        {Reader::FrameRates, {file(rate("<name>a</name>"))}, 0, "Missing frameRate element in frameRates section of "},
        {Reader::FrameRates, {file(rate("<fps>25</fps>"))}, 0, "Missing frameRate element in frameRates section of "},
        {Reader::FrameRates, {file(rate("<name></name><fps>25</fps>"))}, 0, "Empty name element in frameRates section of "},
        {Reader::FrameRates, {file(rate("<name>a</name><fps/>"))}, 0, "Empty fps element in frameRates section of "},
        {Reader::FrameRates, {file(kRates), "", file(rate("<name>25</name><fps>50</fps>"))}, 2,
         "Name 25 already defined in frameRates section of "},
        {Reader::FrameRates, {file(rate("<name>a</name><fps>abc</fps>"))}, 0,
         "Invalid fps element abc in frameRates section of "},
        {Reader::FrameRates, {file(rate("<name>a</name><fps>0</fps>"))}, 0, "Invalid fps element 0 in frameRates section of "},
        {Reader::FrameRates, {file(rate("<name>a</name><fps>-25</fps>"))}, 0,
         "Invalid fps element -25 in frameRates section of "},
        {Reader::FrameRates, {file(rate("<name>a</name><fps>29.97</fps>"))}, 0,
         "Fractional frame rate 29.97 is not supported in frameRates section of "},
        {Reader::FrameRates, {file(rate("<name>a</name><fps>30</fps><dropFrame>yes</dropFrame>"))}, 0,
         "Invalid dropFrame element yes in frameRates section of "},
        {Reader::FrameRates, {file(rate("<name>a</name><fps>30</fps><dropFrame>True</dropFrame>"))}, 0,
         "Invalid dropFrame element True in frameRates section of "},
        {Reader::FrameRates, {file(rate("<name>a</name><fps>25</fps><dropFrame>true</dropFrame>"))}, 0,
         "Drop frame only supported at 24fps/30fps/60fps in frameRates section of "},
        {Reader::FrameRates, {file(std::string(kAspects) + kStandards)}, -1, "No frame rates defined"},
        {Reader::FrameRates, {}, -1, "No frame rates defined"},

        // Pixel aspect ratios.
        {Reader::PixelAspects, {file("<pixelAspectRatios><ratio/></pixelAspectRatios>")}, 0,
         "Invalid element ratio in pixelAspectRatios section of "},
        {Reader::PixelAspects, {file(aspect("<name>a</name><ratio>1:1</ratio><x/>"))}, 0,
         "Unknown element x in pixelAspectRatios section of "},
        {Reader::PixelAspects, {file("<pixelAspectRatios><pixelAspectRatio/></pixelAspectRatios>")}, 0,
         "Missing pixelAspectRatio element in pixelAspectRatios section of "},
        {Reader::PixelAspects, {file(aspect("<name>a</name>"))}, 0,
         "Missing pixelAspectRatio element in pixelAspectRatios section of "},
        {Reader::PixelAspects, {file(aspect("<name/><ratio>1:1</ratio>"))}, 0,
         "Empty name element in pixelAspectRatios section of "},
        {Reader::PixelAspects, {file(aspect("<name>a</name><ratio/>"))}, 0,
         "Empty ratio element in pixelAspectRatios section of "},
        {Reader::PixelAspects, {file(kAspects), file(aspect("<name>Square</name><ratio>1:2</ratio>"))}, 1,
         "Name Square already defined in pixelAspectRatios section of "},
        {Reader::PixelAspects, {file(aspect("<name>a</name><ratio>1.5</ratio>"))}, 0,
         "Invalid ratio element 1.5 in pixelAspectRatios section of "},
        {Reader::PixelAspects, {file(aspect("<name>a</name><ratio>0:1</ratio>"))}, 0,
         "Invalid ratio element 0:1 in pixelAspectRatios section of "},
        {Reader::PixelAspects, {file(aspect("<name>a</name><ratio>1:-1</ratio>"))}, 0,
         "Invalid ratio element 1:-1 in pixelAspectRatios section of "},
        {Reader::PixelAspects, {file(aspect("<name>a</name><ratio>a:b</ratio>"))}, 0,
         "Invalid ratio element a:b in pixelAspectRatios section of "},
        {Reader::PixelAspects, {file(aspect("<name>a</name><ratio>nan:1</ratio>"))}, 0,
         "Invalid ratio element nan:1 in pixelAspectRatios section of "},
        {Reader::PixelAspects, {file(kRates)}, -1, "No pixel aspect ratios defined"},

        // Format standards.
        {Reader::FormatStandards, {file(ratesAndAspects + "<formatStandards><standard/></formatStandards>")}, 0,
         "Invalid element standard in formatStandards section of "},
        {Reader::FormatStandards,
         {file(ratesAndAspects
               + standard("<name>a</name><resolution>1 1</resolution><frameRate>25</frameRate>"
                          "<pixelAspect>Square</pixelAspect><notes>x</notes>"))},
         0, "Unknown element notes in formatStandards section of "},
        {Reader::FormatStandards, {file(ratesAndAspects + "<formatStandards><formatStandard/></formatStandards>")}, 0,
         "Missing formatStandard element in formatStandards section of "},
        {Reader::FormatStandards,
         {file(ratesAndAspects + standard("<name>a</name><resolution>1 1</resolution><frameRate>25</frameRate>"))}, 0,
         "Missing formatStandard element in formatStandards section of "},
        {Reader::FormatStandards, {file(ratesAndAspects + standardWith("", "1 1", "", ""))}, 0,
         "Empty name element in formatStandards section of "},
        {Reader::FormatStandards, {file(ratesAndAspects + standardWith("a", "", "", ""))}, 0,
         "Empty resolution element in formatStandards section of "},
        {Reader::FormatStandards, {file(ratesAndAspects + standardWith("a", "1 1", "", ""))}, 0,
         "Empty frameRate element in formatStandards section of "},
        {Reader::FormatStandards, {file(ratesAndAspects + standardWith("a", "1 1", "25", ""))}, 0,
         "Empty pixelAspect element in formatStandards section of "},
        {Reader::FormatStandards, {good, file(standardWith("HD", "1280 720", "25", "Square"))}, 1,
         "Name HD already defined in formatStandards section of "},
        {Reader::FormatStandards, {file(ratesAndAspects + standardWith("a", "1920", "25", "Square"))}, 0,
         "Invalid resolution element 1920 in formatStandards section of "},
        {Reader::FormatStandards, {file(ratesAndAspects + standardWith("a", "1920.5 1080", "25", "Square"))}, 0,
         "Invalid resolution element 1920.5 1080 in formatStandards section of "},
        {Reader::FormatStandards, {file(ratesAndAspects + standardWith("a", "0 1080", "25", "Square"))}, 0,
         "Invalid resolution element 0 1080 in formatStandards section of "},
        {Reader::FormatStandards, {file(ratesAndAspects + standardWith("a", "wide tall", "25", "Square"))}, 0,
         "Invalid resolution element wide tall in formatStandards section of "},
        {Reader::FormatStandards, {file(ratesAndAspects + standardWith("a", "1920 1080.5", "25", "Square"))}, 0,
         "Fractional resolution 1920 1080.5 is not supported in formatStandards section of "},
        {Reader::FormatStandards, {file(ratesAndAspects + standardWith("a", "1920 1080", "24", "Square"))}, 0,
         "Invalid frameRate element 24 in formatStandards section of "},
        {Reader::FormatStandards, {file(ratesAndAspects + standardWith("a", "1920 1080", "25", "Round"))}, 0,
         "Invalid pixelAspect element Round in formatStandards section of "},
        {Reader::FormatStandards, {file(ratesAndAspects)}, -1, "No format standards defined"},
        {Reader::FormatStandards, {}, -1, "No format standards defined"},
    };

    for (const Case& c : cases) {
        const std::vector<std::string> paths = write(c.files);
        const std::string expected = c.badFile < 0 ? c.message : c.message + path(static_cast<size_t>(c.badFile));
        EXPECT_EQ(readError(c.reader, paths), expected);
    }
}

TEST_F(FormatFiles, ListsReadTheirOwnSectionOfEveryCopyInOrder)
{
    // The user copy's standard names a rate and an aspect of the system copy.
    const std::vector<std::string> paths = write({
        file(std::string(kRates) + kAspects + kStandards),
        "",
        file(rate("<dropFrame>false</dropFrame><fps>1</fps><name>a</name><fps>50</fps><name>50p</name>")
             + aspect("<ratio>1:2</ratio><name>Anamorphic</name>") + standardWith("PAL", "720 576", "25", "NTSC")),
    });
    FrameRate rates(paths);
    PixelAspect aspects(paths);
    FormatStandard standards(paths, &rates, &aspects);

    const QList<FormatStandard::Standard>& list = standards.readStandards();
    EXPECT_EQ(standards.getError(), "");
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].name, "HD");
    EXPECT_EQ(list[0].resolution, IntRectangle(0, 1919, 0, 1079));
    EXPECT_FLOAT_EQ(list[0].frameRate, 25.0f);
    EXPECT_FLOAT_EQ(list[0].pixelAspect, 1.0f);
    EXPECT_EQ(list[1].name, "PAL");
    EXPECT_EQ(list[1].resolution, IntRectangle(720, 576));
    EXPECT_FLOAT_EQ(list[1].pixelAspect, 10.0f / 11.0f);

    const QList<FrameRate::Info>& r = rates.readFrameRates();
    ASSERT_EQ(r.size(), 3);
    EXPECT_EQ(r[0].name, "25");
    EXPECT_EQ(r[1].name, "29.97");
    EXPECT_EQ(r[1].fps, 30);
    EXPECT_TRUE(r[1].dropFrame);
    EXPECT_FLOAT_EQ(r[1].frameRate, 29.97f);
    // Of repeated children the last counts.
    EXPECT_EQ(r[2].name, "50p");
    EXPECT_EQ(r[2].fps, 50);
    EXPECT_FALSE(r[2].dropFrame);

    const QList<PixelAspect::Info>& a = aspects.getPixelAspectRatios();
    ASSERT_EQ(a.size(), 3);
    EXPECT_EQ(a[2].name, "Anamorphic");
    EXPECT_FLOAT_EQ(a[2].ratio, 2.0f);
}

TEST_F(FormatFiles, FailedReadsAreRetriedAndEmptyStandardsAreFinal)
{
    // A repeated name in the user copy empties the whole list.
    std::vector<std::string> paths = write({file(kRates), "", file(rate("<name>25</name><fps>25</fps>"))});
    FrameRate rates(paths);
    PixelAspect aspects(paths);
    FormatStandard standards(paths, &rates, &aspects);
    EXPECT_TRUE(rates.readFrameRates().isEmpty());
    EXPECT_EQ(rates.getError(), "Name 25 already defined in frameRates section of " + path(2));
    EXPECT_TRUE(aspects.getPixelAspectRatios().isEmpty());
    EXPECT_TRUE(standards.readStandards().isEmpty());
    EXPECT_EQ(standards.getError(), "No format standards defined");

    // Once the copies are mended, the rate and aspect lists read again; the
    // standards list, read without error, stays as it was.
    write({file(std::string(kRates) + kAspects + kStandards)});
    EXPECT_EQ(rates.readFrameRates().size(), 2);
    EXPECT_EQ(aspects.getPixelAspectRatios().size(), 2);
    EXPECT_TRUE(standards.readStandards().isEmpty());

    // A failed standards read is retried.
    write({file(std::string(kRates) + kAspects + standardWith("a", "1 1", "none", "Square"))});
    FormatStandard failing(paths, &rates, &aspects);
    EXPECT_TRUE(failing.readStandards().isEmpty());
    EXPECT_EQ(failing.getError(), "Invalid frameRate element none in formatStandards section of " + path(0));
    write({file(std::string(kRates) + kAspects + kStandards)});
    EXPECT_EQ(failing.readStandards().size(), 1);
}

TEST_F(FormatFiles, AddedRateStopsTheFilesFromBeingRead)
{
    const std::vector<std::string> paths = write({file(kRates)});
    FrameRate rates(paths);
    std::vector<std::string> announced;
    QObject::connect(&rates, &FrameRate::newFrameRate,
                     [&announced](const FrameRate::Info& info) { announced.push_back(info.name); });
    rates.addFrameRate({"Custom (12)", 12, false, 12.0f});
    ASSERT_EQ(rates.readFrameRates().size(), 1);
    EXPECT_EQ(rates.readFrameRates()[0].name, "Custom (12)");
    EXPECT_EQ(announced, std::vector<std::string>{"Custom (12)"});
}

TEST_F(FormatFiles, NumbersReadTheSameUnderAGermanLocale)
{
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr) << "the de_DE.UTF-8 locale is needed";

    const std::vector<std::string> paths =
        write({file(rate("<name>a</name><fps>25.0</fps>") + aspect("<name>PAL</name><ratio>0.9:1</ratio>")
                    + standardWith("s", "720 576", "a", "PAL"))});
    FrameRate rates(paths);
    PixelAspect aspects(paths);
    FormatStandard standards(paths, &rates, &aspects);
    const size_t count = standards.readStandards().size();
    const std::string standardsError = standards.getError();
    const float ratio = aspects.getRatio("PAL");

    // Fractions must still be refused, not cut at the '.'.
    write({file(rate("<name>a</name><fps>25.5</fps>"))});
    FrameRate fractional(paths);
    fractional.readFrameRates();
    const std::string fractionalError = fractional.getError();
    write({file(rate("<name>a</name><fps>25</fps>") + aspect("<name>PAL</name><ratio>1:1</ratio>")
                + standardWith("s", "720 576.5", "a", "PAL"))});
    const std::string resolutionError = readError(Reader::FormatStandards, paths);

    std::setlocale(LC_ALL, previous.c_str());

    EXPECT_EQ(standardsError, "");
    EXPECT_EQ(count, 1u);
    EXPECT_FLOAT_EQ(ratio, 1.0f / 0.9f);
    EXPECT_EQ(fractionalError, "Fractional frame rate 25.5 is not supported in frameRates section of " + path(0));
    EXPECT_EQ(resolutionError, "Fractional resolution 720 576.5 is not supported in formatStandards section of " + path(0));
}

TEST_F(FormatFiles, TruncatedOrCorruptedCopiesGiveAParseError)
{
    const std::string good = file(std::string(kRates) + kAspects + kStandards);
    for (size_t cut : {size_t(0), size_t(1), size_t(10), good.size() / 2, good.size() - 3}) {
        const std::vector<std::string> paths = write({good.substr(0, cut).empty() ? " " : good.substr(0, cut)});
        SCOPED_TRACE(cut);
        EXPECT_EQ(readError(Reader::FrameRates, paths), "Failed to parse " + path(0));
        EXPECT_EQ(readError(Reader::PixelAspects, paths), "Failed to parse " + path(0));
        EXPECT_EQ(readError(Reader::FormatStandards, paths), "Failed to parse " + path(0));
    }
    std::string corrupted = good;
    corrupted[corrupted.find("</frameRates>") + 2] = 'X';
    EXPECT_EQ(readError(Reader::FrameRates, write({corrupted})), "Failed to parse " + path(0));
}

TEST(FormatStandardsSearch, ProgramWideListsReadTheSystemApplicationAndUserCopies)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string root = dir.path().toStdString();
    const std::string system = root + "/system", application = root + "/application", data = root + "/data";
    for (const std::string& folder : {system, application, data + "/kolvane", root + "/home"})
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder)));
    setenv("ORBELUND_SYS_DIR", system.c_str(), 1);
    setenv("KOLVANE_APP_DIR", application.c_str(), 1);
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    setenv("HOME", (root + "/home").c_str(), 1);
    FileLocations::setAppTitle("Kolvane 2026.1");
    FileLocations::clearCachedDirectories();

    auto put = [](const std::string& path, const std::string& text) { std::ofstream(path) << text; };
    put(system + "/formatStandards.xml", file(rate("<name>sys</name><fps>25</fps>")));
    put(application + "/formatStandards.xml", file(rate("<name>app</name><fps>24</fps>") + kAspects));
    put(data + "/kolvane/formatStandards.xml",
        file(rate("<name>user</name><fps>50</fps>") + standardWith("User HD", "1920 1080", "sys", "Square")));

    const QList<FrameRate::Info>& rates = FrameRate::instance().readFrameRates();
    ASSERT_EQ(rates.size(), 3);
    EXPECT_EQ(rates[0].name, "sys");
    EXPECT_EQ(rates[1].name, "app");
    EXPECT_EQ(rates[2].name, "user");
    EXPECT_EQ(FormatStandard::instance().findStandard(Extents(1920, 1080), 25.0f, 1.0f), 0);
    EXPECT_EQ(FormatStandard::instance().getError(), "");
}
