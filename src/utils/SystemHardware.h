#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

// What the program needs to know about the machine, gathered once per
// process: processor counts, page size and physical memory, which processor
// optimisations may be used, the worker-thread counts, and the texts that
// identify the machine and its user.
//
// Environment: OVERRIDE_NUM_PROCESSORS (both processor counts),
// OVERRIDE_HOSTNAME (the host name, not the address) and
// DISABLE_MMX_OPTIMISATIONS (any value: every optimisation off).
class SystemHardware
{
public:
    // The shared object, built by the first caller and never deleted. The
    // first call may wait for a host-name lookup.
    static SystemHardware& instance();

    // Gathers everything from the machine and the environment as they are
    // now. The program uses instance(); tests build their own.
    SystemHardware();
    virtual ~SystemHardware();

    SystemHardware(const SystemHardware&) = delete;
    SystemHardware& operator=(const SystemHardware&) = delete;

    // Processors on the machine, and those this process may run on; at least 1.
    int32_t getNumProcessors() const { return numProcessors_; }
    int32_t getNumActiveProcessors() const { return numActiveProcessors_; }

    int32_t getPageSize() const { return pageSize_; }
    // Physical memory in pages, capped by the memory limit of the process's
    // control group where one is set.
    uint64_t getNumPhysicalPages() const { return numPhysicalPages_; }
    uint64_t getPhysicalMemory() const { return numPhysicalPages_ * uint64_t(pageSize_); }

    bool getMMX() const { return mmx_; }
    bool getSSE() const { return sse_; }
    bool getSSE2() const { return sse2_; }
    bool getSSE3() const { return sse3_; }
    bool getSSSE3() const { return ssse3_; }
    bool getSSE4() const { return sse4_; }

    // Default worker count of parallel loops and exports. The preferences
    // set it; worker threads read it.
    int32_t getNumThreads() const { return numThreads_.load(); }
    void setNumThreads(int32_t n) { numThreads_.store(n); }

    // Worker count of the clean-up and optical-flow engines.
    int32_t getNumProcessingThreads() const { return numProcessingThreads_.load(); }
    void setNumProcessingThreads(int32_t n) { numProcessingThreads_.store(n); }

    // Fixed cap those engines apply in one of their modes.
    int32_t getThreadLimit() const { return threadLimit_; }

    const std::string& getOSName() const { return osName_; }
    const std::string& getCPUName() const { return cpuName_; }
    // Login name; empty when it cannot be read.
    const std::string& getUserName() const { return userName_; }
    const std::string& getHostName() const { return hostName_; }
    // The machine's IPv4 address in dotted form; "127.0.0.1" when it has none
    // other than loopback.
    const std::string& getIPAddress() const { return ipAddress_; }

    // The pieces below turn what the system reports into the values above.

    // "<name> <major>.<minor> build <patch> <rest> (64 bit)" from the text of
    // os-release and the kernel release; "Linux (64 bit)" when neither says
    // more.
    static std::string osNameFrom(const std::string& osRelease, const std::string& kernelRelease);

    // The processor model from the text of /proc/cpuinfo ("Unknown CPU" when
    // it names none) followed by " <GHz> GHz" when the speed is known
    // (mhz > 0); with mhz <= 0 the speed in the text is used when it has one.
    static std::string cpuNameFrom(const std::string& cpuinfo, double mhz);

    // The memory limit in bytes set for this process's control group, from
    // the text of /proc/self/cgroup and the folder where the cgroup file
    // system is mounted (v2 memory.max or v1 memory.limit_in_bytes, the
    // smallest along the path up to the root); 0 when none is set.
    static uint64_t cgroupMemoryLimit(const std::string& procSelfCgroup, const std::string& cgroupRoot);

    // The first non-loopback IPv4 address of the host-name lookup, else the
    // first non-loopback IPv4 address of the network interfaces, else
    // "127.0.0.1". Entries that are not IPv4 are passed over.
    static std::string chooseIPAddress(const std::vector<std::string>& lookedUp,
                                       const std::vector<std::string>& interfaceAddresses);

private:
    int32_t numProcessors_ = 1;
    int32_t numActiveProcessors_ = 1;
    int32_t pageSize_ = 4096;
    uint64_t numPhysicalPages_ = 0;
    bool mmx_ = false;
    bool sse_ = false;
    bool sse2_ = false;
    bool sse3_ = false;
    bool ssse3_ = false;
    bool sse4_ = false;
    std::atomic<int32_t> numThreads_{1};
    std::atomic<int32_t> numProcessingThreads_{1};
    int32_t threadLimit_ = 6;
    std::string osName_;
    std::string cpuName_;
    std::string userName_;
    std::string hostName_;
    std::string ipAddress_;
};
