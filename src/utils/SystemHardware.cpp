#include "utils/SystemHardware.h"

#include "utils/KvAssert.h"
#include "utils/ScanInt.h"

#include <QHostAddress>
#include <QNetworkInterface>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <arpa/inet.h>
#include <netdb.h>
#include <pwd.h>
#include <sched.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace {

std::string readTextFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return {};
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string trimmed(const std::string& s)
{
    const char* space = " \t\r\n\f\v";
    const size_t first = s.find_first_not_of(space);
    if (first == std::string::npos)
        return {};
    const size_t last = s.find_last_not_of(space);
    return s.substr(first, last - first + 1);
}

std::vector<std::string> splitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

// A value of os-release: optionally quoted, with shell-style backslash escapes.
std::string osReleaseValue(const std::string& raw)
{
    std::string v = trimmed(raw);
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) {
        const char quote = v.front();
        v = v.substr(1, v.size() - 2);
        if (quote == '"') {
            std::string unescaped;
            for (size_t i = 0; i < v.size(); ++i) {
                if (v[i] == '\\' && i + 1 < v.size())
                    ++i;
                unescaped += v[i];
            }
            v = unescaped;
        }
    }
    return v;
}

// Reads an unsigned decimal number at position pos; false when there is none.
bool readNumber(const std::string& s, size_t& pos, int& value)
{
    const char* begin = s.data() + pos;
    const char* end = s.data() + s.size();
    auto [ptr, ec] = std::from_chars(begin, end, value);
    if (ec != std::errc() || ptr == begin)
        return false;
    pos += size_t(ptr - begin);
    return true;
}

// The " %.1f GHz" suffix, written the same in every locale.
std::string gigahertzText(double mhz)
{
    char buffer[64];
    auto [ptr, ec] = std::to_chars(buffer, buffer + sizeof buffer, mhz / 1000.0,
                                   std::chars_format::fixed, 1);
    if (ec != std::errc())
        return {};
    return " " + std::string(buffer, ptr) + " GHz";
}

// Everything after the first ':' of a "key : value" line of /proc/cpuinfo,
// when the key (trimmed) is the one asked for.
bool cpuinfoField(const std::string& line, const char* key, std::string& value)
{
    const size_t colon = line.find(':');
    if (colon == std::string::npos || trimmed(line.substr(0, colon)) != key)
        return false;
    value = trimmed(line.substr(colon + 1));
    return true;
}

int activeProcessorCount()
{
    // Grow the set until it covers every processor the kernel knows about.
    for (int size = 1024; size <= 1 << 20; size *= 2) {
        cpu_set_t* set = CPU_ALLOC(size);
        if (!set)
            return 0;
        const size_t bytes = CPU_ALLOC_SIZE(size);
        CPU_ZERO_S(bytes, set);
        if (sched_getaffinity(0, bytes, set) == 0) {
            const int count = CPU_COUNT_S(bytes, set);
            CPU_FREE(set);
            return count;
        }
        CPU_FREE(set);
        if (errno != EINVAL)
            return 0;
    }
    return 0;
}

bool isUsableIPv4(const std::string& text, QHostAddress& address)
{
    address = QHostAddress(QString::fromLatin1(text.c_str()));
    return address.protocol() == QAbstractSocket::IPv4Protocol && !address.isLoopback();
}

// The addresses the resolver gives for a host name, in its order, as text.
// (QHostInfo would do the same but wants an application object for its cache.)
std::vector<std::string> lookUpHost(const std::string& name)
{
    std::vector<std::string> addresses;
    addrinfo hints = {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    if (getaddrinfo(name.c_str(), nullptr, &hints, &list) != 0)
        return addresses;
    for (const addrinfo* a = list; a; a = a->ai_next) {
        char text[INET6_ADDRSTRLEN] = {};
        const void* raw = nullptr;
        if (a->ai_family == AF_INET)
            raw = &reinterpret_cast<const sockaddr_in*>(a->ai_addr)->sin_addr;
        else if (a->ai_family == AF_INET6)
            raw = &reinterpret_cast<const sockaddr_in6*>(a->ai_addr)->sin6_addr;
        if (raw && inet_ntop(a->ai_family, raw, text, sizeof text))
            addresses.emplace_back(text);
    }
    freeaddrinfo(list);
    return addresses;
}

std::string cpuMaxFrequencyText()
{
    return readTextFile("/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq");
}

} // namespace

SystemHardware& SystemHardware::instance()
{
    static SystemHardware* shared = new SystemHardware();
    return *shared;
}

SystemHardware::SystemHardware()
{
    // Processor counts and page size.
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    numProcessors_ = online > 0 ? int32_t(std::min<long>(online, INT32_MAX)) : 1;
    const int active = activeProcessorCount();
    numActiveProcessors_ = active > 0 ? active : numProcessors_;
    const long page = sysconf(_SC_PAGESIZE);
    if (page > 0)
        pageSize_ = int32_t(page);

    // Physical memory, no more than the control group lets this process use.
    const long pages = sysconf(_SC_PHYS_PAGES);
    uint64_t memory = pages > 0 ? uint64_t(pages) * uint64_t(pageSize_) : 0;
    const uint64_t limit = cgroupMemoryLimit(readTextFile("/proc/self/cgroup"), "/sys/fs/cgroup");
    if (limit > 0 && (memory == 0 || limit < memory))
        memory = limit;
    numPhysicalPages_ = memory / uint64_t(pageSize_);

    // Optimisations: on unless switched off, and never one the processor lacks.
    if (!qEnvironmentVariableIsSet("DISABLE_MMX_OPTIMISATIONS")) {
        __builtin_cpu_init();
        mmx_ = __builtin_cpu_supports("mmx");
        sse_ = __builtin_cpu_supports("sse");
        sse2_ = __builtin_cpu_supports("sse2");
        sse3_ = __builtin_cpu_supports("sse3");
        ssse3_ = __builtin_cpu_supports("ssse3");
    }
    sse4_ = false;

    int overridden = 0;
    if (scanInt(std::getenv("OVERRIDE_NUM_PROCESSORS"), overridden)) {
        numProcessors_ = overridden;
        numActiveProcessors_ = overridden;
    }
    numProcessors_ = std::max(numProcessors_, 1);
    numActiveProcessors_ = std::max(numActiveProcessors_, 1);

    numThreads_.store(numActiveProcessors_);
    numProcessingThreads_.store(numActiveProcessors_);
    threadLimit_ = 6;

    std::string release = readTextFile("/etc/os-release");
    if (release.empty())
        release = readTextFile("/usr/lib/os-release");
    struct utsname uts;
    const std::string kernel = uname(&uts) == 0 ? std::string(uts.release) : std::string();
    osName_ = osNameFrom(release, kernel);

    const std::string maxFrequency = cpuMaxFrequencyText();
    int kilohertz = 0;
    const double mhz = scanInt(maxFrequency.c_str(), kilohertz) && kilohertz > 0 ? kilohertz / 1000.0 : 0.0;
    cpuName_ = cpuNameFrom(readTextFile("/proc/cpuinfo"), mhz);

    // Login name of the user the process runs as.
    {
        struct passwd entry;
        struct passwd* result = nullptr;
        std::vector<char> buffer(16384);
        if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &result) == 0 && result
            && result->pw_name)
            userName_ = result->pw_name;
    }

    // Host name, and the address looked up from the machine's own name.
    char machineName[500] = {};
    const int rv = gethostname(machineName, sizeof machineName - 1);
    KV_ASSERT(rv==0);
    const std::string machine = rv == 0 ? std::string(machineName) : std::string();
    if (const char* over = std::getenv("OVERRIDE_HOSTNAME"))
        hostName_ = over;
    else
        hostName_ = machine;

    const std::vector<std::string> lookedUp = machine.empty() ? std::vector<std::string>() : lookUpHost(machine);
    // Debian maps the host name to 127.0.1.1, so the lookup alone often
    // finds nothing but loopback; the interfaces know the real address.
    std::vector<std::string> interfaceAddresses;
    for (const QNetworkInterface& iface : QNetworkInterface::allInterfaces()) {
        const auto flags = iface.flags();
        if (!(flags & QNetworkInterface::IsUp) || !(flags & QNetworkInterface::IsRunning)
            || (flags & QNetworkInterface::IsLoopBack))
            continue;
        for (const QNetworkAddressEntry& entry : iface.addressEntries())
            interfaceAddresses.push_back(entry.ip().toString().toStdString());
    }
    ipAddress_ = chooseIPAddress(lookedUp, interfaceAddresses);
}

SystemHardware::~SystemHardware() = default;

std::string SystemHardware::osNameFrom(const std::string& osRelease, const std::string& kernelRelease)
{
    std::string prettyName, name, version;
    for (const std::string& line : splitLines(osRelease)) {
        const size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        const std::string key = trimmed(line.substr(0, eq));
        const std::string value = osReleaseValue(line.substr(eq + 1));
        if (key == "PRETTY_NAME")
            prettyName = value;
        else if (key == "NAME")
            name = value;
        else if (key == "VERSION")
            version = value;
    }
    std::string text = !prettyName.empty() ? prettyName
                       : !name.empty()      ? (version.empty() ? name : name + " " + version)
                                            : std::string("Linux");

    // Kernel "6.1.0-18-amd64": version 6.1, build 0, then the rest.
    size_t pos = 0;
    int major = 0, minor = 0, build = 0;
    if (readNumber(kernelRelease, pos, major) && pos < kernelRelease.size() && kernelRelease[pos] == '.'
        && readNumber(kernelRelease, ++pos, minor)) {
        if (pos < kernelRelease.size() && kernelRelease[pos] == '.') {
            size_t next = pos + 1;
            if (readNumber(kernelRelease, next, build))
                pos = next;
        }
        std::string rest = kernelRelease.substr(pos);
        while (!rest.empty() && (rest.front() == '-' || rest.front() == '+' || rest.front() == '.'))
            rest.erase(rest.begin());
        rest = trimmed(rest);
        text += " " + std::to_string(major) + "." + std::to_string(minor) + " build " + std::to_string(build);
        if (!rest.empty())
            text += " " + rest;
    }
    return text + " (64 bit)";
}

std::string SystemHardware::cpuNameFrom(const std::string& cpuinfo, double mhz)
{
    std::string model;
    double reportedMhz = 0.0;
    bool haveReportedMhz = false;
    for (const std::string& line : splitLines(cpuinfo)) {
        std::string value;
        if (model.empty() && (cpuinfoField(line, "model name", value) || cpuinfoField(line, "Model", value)
                              || cpuinfoField(line, "cpu model", value)))
            model = value;
        else if (!haveReportedMhz && cpuinfoField(line, "cpu MHz", value)) {
            auto [ptr, ec] = std::from_chars(value.data(), value.data() + value.size(), reportedMhz);
            haveReportedMhz = (ec == std::errc() && reportedMhz > 0.0);
        }
        if (line.empty() && !model.empty())
            break; // the first processor says it all
    }
    // The model name is read into a buffer of 128 bytes.
    if (model.size() > 127)
        model.resize(127);
    std::string text = model.empty() ? std::string("Unknown CPU") : model;
    if (mhz > 0.0)
        text += gigahertzText(mhz);
    else if (haveReportedMhz)
        text += gigahertzText(reportedMhz);
    return trimmed(text);
}

uint64_t SystemHardware::cgroupMemoryLimit(const std::string& procSelfCgroup, const std::string& cgroupRoot)
{
    uint64_t best = 0;
    auto consider = [&best](const std::string& file) {
        const std::string text = trimmed(readTextFile(file));
        if (text.empty() || text == "max")
            return;
        uint64_t value = 0;
        auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
        // cgroup v1 writes "unlimited" as a number near 2^63.
        if (ec != std::errc() || value == 0 || value >= (uint64_t(1) << 62))
            return;
        if (best == 0 || value < best)
            best = value;
    };
    // Every folder from the group's own up to the root limits the process.
    auto walkUp = [&consider](const std::string& base, std::string path, const char* fileName) {
        for (;;) {
            if (path.find("..") != std::string::npos)
                return;
            while (path.size() > 1 && path.back() == '/')
                path.pop_back();
            consider(base + (path == "/" ? std::string() : path) + "/" + fileName);
            if (path.empty() || path == "/")
                return;
            const size_t slash = path.rfind('/');
            path = slash == 0 || slash == std::string::npos ? std::string("/") : path.substr(0, slash);
        }
    };

    for (const std::string& line : splitLines(procSelfCgroup)) {
        // "hierarchy-id:controllers:path"
        const size_t first = line.find(':');
        const size_t second = first == std::string::npos ? first : line.find(':', first + 1);
        if (second == std::string::npos)
            continue;
        const std::string controllers = line.substr(first + 1, second - first - 1);
        const std::string path = line.substr(second + 1);
        if (line.compare(0, first, "0") == 0 && controllers.empty()) {
            walkUp(cgroupRoot, path, "memory.max");
        } else {
            std::istringstream list(controllers);
            std::string controller;
            while (std::getline(list, controller, ','))
                if (controller == "memory")
                    walkUp(cgroupRoot + "/memory", path, "memory.limit_in_bytes");
        }
    }
    return best;
}

std::string SystemHardware::chooseIPAddress(const std::vector<std::string>& lookedUp,
                                            const std::vector<std::string>& interfaceAddresses)
{
    QHostAddress address;
    for (const std::string& text : lookedUp)
        if (isUsableIPv4(text, address))
            return address.toString().toStdString();
    for (const std::string& text : interfaceAddresses)
        if (isUsableIPv4(text, address))
            return address.toString().toStdString();
    return "127.0.0.1";
}
