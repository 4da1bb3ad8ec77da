#include "utils/SystemHardware.h"

#include "testsupport/ScopedEnv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <clocale>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include <pwd.h>
#include <unistd.h>

namespace {


void writeFile(const QString& path, const std::string& text)
{
    QDir().mkpath(QFileInfo(path).path());
    std::ofstream out(path.toStdString(), std::ios::binary);
    out << text;
}

} // namespace

TEST(SystemHardware, ReadsTheMachine)
{
    ScopedEnv noCpus("OVERRIDE_NUM_PROCESSORS", nullptr);
    ScopedEnv noHost("OVERRIDE_HOSTNAME", nullptr);
    ScopedEnv noMmx("DISABLE_MMX_OPTIMISATIONS", nullptr);
    SystemHardware hw;

    EXPECT_GE(hw.getNumProcessors(), 1);
    EXPECT_GE(hw.getNumActiveProcessors(), 1);
    EXPECT_LE(hw.getNumActiveProcessors(), hw.getNumProcessors());
    EXPECT_EQ(hw.getNumThreads(), hw.getNumActiveProcessors());
    EXPECT_EQ(hw.getNumProcessingThreads(), hw.getNumActiveProcessors());
    EXPECT_EQ(hw.getThreadLimit(), 6);

    EXPECT_EQ(hw.getPageSize(), sysconf(_SC_PAGESIZE));
    EXPECT_GT(hw.getNumPhysicalPages(), 0u);
    EXPECT_LE(hw.getNumPhysicalPages(), uint64_t(sysconf(_SC_PHYS_PAGES)));
    EXPECT_EQ(hw.getPhysicalMemory(), hw.getNumPhysicalPages() * uint64_t(hw.getPageSize()));

    // Every x86-64 processor has these.
    EXPECT_TRUE(hw.getMMX());
    EXPECT_TRUE(hw.getSSE());
    EXPECT_TRUE(hw.getSSE2());
    EXPECT_FALSE(hw.getSSE4());

    char name[256] = {};
    ASSERT_EQ(gethostname(name, sizeof name - 1), 0);
    EXPECT_EQ(hw.getHostName(), name);
    if (const passwd* pw = getpwuid(geteuid())) {
        EXPECT_EQ(hw.getUserName(), pw->pw_name);
    }

    EXPECT_NE(hw.getOSName().find(" (64 bit)"), std::string::npos) << hw.getOSName();
    EXPECT_FALSE(hw.getCPUName().empty());
    const std::string address = hw.getIPAddress();
    EXPECT_FALSE(address.rfind("127.", 0) == 0 && address != "127.0.0.1")
        << "loopback other than 127.0.0.1 reported: " << address;
}

TEST(SystemHardware, ProcessorOverride)
{
    ScopedEnv none("OVERRIDE_NUM_PROCESSORS", nullptr);
    const int machine = SystemHardware().getNumActiveProcessors();

    struct Case
    {
        const char* text;
        int expected; // -1: the machine's own count
    };
    const Case cases[] = {{"3", 3}, {"0", 1}, {"-4", 1}, {"12abc", 12}, {"abc", -1}, {"", -1}};
    for (const Case& c : cases) {
        ScopedEnv over("OVERRIDE_NUM_PROCESSORS", c.text);
        SystemHardware hw;
        const int expected = c.expected < 0 ? machine : c.expected;
        EXPECT_EQ(hw.getNumActiveProcessors(), expected) << c.text;
        EXPECT_EQ(hw.getNumThreads(), expected) << c.text;
        EXPECT_EQ(hw.getNumProcessingThreads(), expected) << c.text;
        if (c.expected >= 0) {
            EXPECT_EQ(hw.getNumProcessors(), expected) << c.text;
        }
    }
}

TEST(SystemHardware, HostNameOverrideLeavesTheAddressAlone)
{
    ScopedEnv none("OVERRIDE_HOSTNAME", nullptr);
    const std::string address = SystemHardware().getIPAddress();

    ScopedEnv over("OVERRIDE_HOSTNAME", "render-node-7");
    SystemHardware hw;
    EXPECT_EQ(hw.getHostName(), "render-node-7");
    EXPECT_EQ(hw.getIPAddress(), address);
}

TEST(SystemHardware, DisablingOptimisationsWithAnyValue)
{
    for (const char* value : {"1", "0", ""}) {
        ScopedEnv off("DISABLE_MMX_OPTIMISATIONS", value);
        SystemHardware hw;
        EXPECT_FALSE(hw.getMMX() || hw.getSSE() || hw.getSSE2() || hw.getSSE3() || hw.getSSSE3() || hw.getSSE4())
            << '"' << value << '"';
    }
}

TEST(SystemHardware, ThreadCountsCanBeSet)
{
    SystemHardware& hw = SystemHardware::instance();
    EXPECT_EQ(&hw, &SystemHardware::instance());
    const int threads = hw.getNumThreads();
    const int processing = hw.getNumProcessingThreads();
    hw.setNumThreads(5);
    hw.setNumProcessingThreads(2);
    EXPECT_EQ(hw.getNumThreads(), 5);
    EXPECT_EQ(hw.getNumProcessingThreads(), 2);
    hw.setNumThreads(threads);
    hw.setNumProcessingThreads(processing);
}

TEST(SystemHardware, OperatingSystemText)
{
    const std::string debian = "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n"
                               "NAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\n";
    struct Case
    {
        std::string osRelease, kernel, expected;
    };
    const Case cases[] = {
        {debian, "6.1.0-18-amd64", "Debian GNU/Linux 12 (bookworm) 6.1 build 0 18-amd64 (64 bit)"},
        {"NAME=Fedora\nVERSION='39 (Workstation)'\n", "6.5.6-300.fc39.x86_64",
         "Fedora 39 (Workstation) 6.5 build 6 300.fc39.x86_64 (64 bit)"},
        {"NAME=\"Say \\\"hi\\\"\"\n", "5.15", "Say \"hi\" 5.15 build 0 (64 bit)"},
        {"", "6.8.12", "Linux 6.8 build 12 (64 bit)"},
        {"", "", "Linux (64 bit)"},
        {"garbage without equals\n", "weird", "Linux (64 bit)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SystemHardware::osNameFrom(c.osRelease, c.kernel), c.expected) << c.kernel;
}

TEST(SystemHardware, ProcessorText)
{
    const std::string xeon = "processor\t: 0\nvendor_id\t: GenuineIntel\n"
                             "model name\t:   Intel(R) Xeon(R) CPU X5650   \ncpu MHz\t\t: 1600.000\n\n"
                             "processor\t: 1\nmodel name\t: Other\ncpu MHz\t\t: 3000.000\n";
    struct Case
    {
        std::string cpuinfo;
        double mhz;
        std::string expected;
    };
    const Case cases[] = {
        {xeon, 2666, "Intel(R) Xeon(R) CPU X5650 2.7 GHz"},
        {xeon, 0, "Intel(R) Xeon(R) CPU X5650 1.6 GHz"},
        {"processor : 0\n", 2666, "Unknown CPU 2.7 GHz"},
        {"", 0, "Unknown CPU"},
        {"model name : " + std::string(200, 'x') + "\n", 0, std::string(127, 'x')},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SystemHardware::cpuNameFrom(c.cpuinfo, c.mhz), c.expected);

    // The speed is a display text, but it must not turn into "2,7".
    if (std::setlocale(LC_ALL, "de_DE.UTF-8")) {
        EXPECT_EQ(SystemHardware::cpuNameFrom(xeon, 2666), "Intel(R) Xeon(R) CPU X5650 2.7 GHz");
        EXPECT_EQ(SystemHardware::cpuNameFrom(xeon, 0), "Intel(R) Xeon(R) CPU X5650 1.6 GHz");
        std::setlocale(LC_ALL, "C");
    }
}

TEST(SystemHardware, ControlGroupMemoryLimit)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString root = dir.path();
    const std::string rootText = root.toStdString();

    // cgroup v2: the smallest limit on the way up to the root counts.
    writeFile(root + "/v2/memory.max", "max\n");
    writeFile(root + "/v2/app.slice/memory.max", "8589934592\n");
    writeFile(root + "/v2/app.slice/job.scope/memory.max", "max\n");
    EXPECT_EQ(SystemHardware::cgroupMemoryLimit("0::/app.slice/job.scope\n", rootText + "/v2"), 8589934592u);
    writeFile(root + "/v2/app.slice/job.scope/memory.max", "1073741824\n");
    EXPECT_EQ(SystemHardware::cgroupMemoryLimit("0::/app.slice/job.scope\n", rootText + "/v2"), 1073741824u);
    // Inside a container the group is its own root.
    writeFile(root + "/v2c/memory.max", "2147483648\n");
    EXPECT_EQ(SystemHardware::cgroupMemoryLimit("0::/\n", rootText + "/v2c"), 2147483648u);

    // cgroup v1, with its "unlimited" number.
    const std::string v1 = "12:cpu,cpuacct:/x\n4:memory:/docker/abc\n";
    writeFile(root + "/v1/memory/docker/abc/memory.limit_in_bytes", "536870912\n");
    EXPECT_EQ(SystemHardware::cgroupMemoryLimit(v1, rootText + "/v1"), 536870912u);
    writeFile(root + "/v1/memory/docker/abc/memory.limit_in_bytes", "9223372036854771712\n");
    EXPECT_EQ(SystemHardware::cgroupMemoryLimit(v1, rootText + "/v1"), 0u);

    // No limit, missing or unreadable files, a path that climbs out.
    EXPECT_EQ(SystemHardware::cgroupMemoryLimit("0::/nowhere\n", rootText + "/v2c/none"), 0u);
    EXPECT_EQ(SystemHardware::cgroupMemoryLimit("", rootText + "/v2"), 0u);
    EXPECT_EQ(SystemHardware::cgroupMemoryLimit("garbage\n0:\n", rootText + "/v2"), 0u);
    writeFile(root + "/v2/bad/memory.max", "lots\n");
    EXPECT_EQ(SystemHardware::cgroupMemoryLimit("0::/bad\n", rootText + "/v2"), 0u);
    EXPECT_EQ(SystemHardware::cgroupMemoryLimit("0::/../../etc\n", rootText + "/v2/app.slice"), 0u);
}

TEST(SystemHardware, AddressChoice)
{
    using List = std::vector<std::string>;
    struct Case
    {
        List lookedUp, interfaces;
        std::string expected;
    };
    const Case cases[] = {
        {{"192.168.1.20"}, {}, "192.168.1.20"},
        {{"127.0.0.1", "10.0.0.5"}, {"192.168.1.2"}, "10.0.0.5"},
        // Debian's host-name entry: loopback; the interface has the address.
        {{"127.0.1.1"}, {"192.168.1.20"}, "192.168.1.20"},
        {{"127.0.1.1"}, {}, "127.0.0.1"},
        {{"127.0.0.1"}, {}, "127.0.0.1"},
        {{}, {}, "127.0.0.1"},
        {{"fe80::1", "::1", "not an address", ""}, {"fd00::2", "172.16.0.3"}, "172.16.0.3"},
        {{"::ffff:10.1.1.1"}, {}, "127.0.0.1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SystemHardware::chooseIPAddress(c.lookedUp, c.interfaces), c.expected)
            << (c.lookedUp.empty() ? "" : c.lookedUp.front());
}
