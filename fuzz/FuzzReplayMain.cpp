// The driver that runs a fuzz target without libFuzzer: every seed (the
// corpus files and the target's generated seeds), then a fixed number of
// deterministic mutations of them. The pseudo-random sequence is fixed, so
// a failure comes back on every run; the input that failed is saved to the
// working folder for replay.
//
//     NameFuzz [--mutations N] [--write-seeds DIR] [CORPUS_DIR_OR_FILE ...]
//
// Without a corpus argument the target's own corpus folder is used. With
// files as arguments (a saved crash), only those are run.

#include "FuzzSupport.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

#ifndef KV_FUZZ_NAME
#define KV_FUZZ_NAME "Fuzz"
#endif
#ifndef KV_FUZZ_CORPUS_DIR
#define KV_FUZZ_CORPUS_DIR ""
#endif

namespace {

// Longest time one input may take before it counts as a hang.
constexpr unsigned kInputSeconds = 10;
// Mutations per run, spread over the seeds.
constexpr size_t kDefaultMutations = 20000;
// Seeds up to this size are also cut at every length.
constexpr size_t kFullTruncationSize = 768;
// Longest input a mutation may grow to.
constexpr size_t kMaxInputSize = 64 * 1024;

// The input being run and its description, for the crash handler.
const std::string* currentInput = nullptr;
char currentLabel[256] = "";

void writeAll(int fd, const void* data, size_t size)
{
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n <= 0)
            return;
        p += n;
        size -= size_t(n);
    }
}

void say(const char* text)
{
    writeAll(2, text, std::strlen(text));
}

// Saves the failing input as crash-<target> (or timeout-<target>) in the
// working folder; only async-signal-safe calls.
void saveCurrentInput(const char* kind)
{
    if (!currentInput)
        return;
    char name[128] = "";
    std::strncat(name, kind, 32);
    std::strncat(name, "-", 2);
    std::strncat(name, KV_FUZZ_NAME, 64);
    const int fd = ::open(name, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) {
        writeAll(fd, currentInput->data(), currentInput->size());
        ::close(fd);
    }
    say("ERROR: ");
    say(KV_FUZZ_NAME);
    say(" failed on ");
    say(currentLabel);
    say("; the input is saved as ");
    say(name);
    say(" (run the target with that file to replay it)\n");
}

void onSignal(int sig)
{
    saveCurrentInput(sig == SIGALRM ? "timeout" : "crash");
    if (sig == SIGALRM)
        sig = SIGABRT;
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

void installHandlers()
{
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGALRM})
        ::signal(sig, onSignal);
}

void runOne(const std::string& input, const char* label)
{
    currentInput = &input;
    currentLabel[0] = '\0';
    std::strncat(currentLabel, label, sizeof currentLabel - 1);
    ::alarm(kInputSeconds);
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(input.data()), input.size());
    ::alarm(0);
    currentInput = nullptr;
}

// splitmix64: a tiny generator whose sequence is the same everywhere.
class Random
{
public:
    explicit Random(uint64_t seed) : state_(seed) {}
    uint64_t next()
    {
        uint64_t z = (state_ += 0x9e3779b97f4a7c15ull);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return z ^ (z >> 31);
    }
    size_t below(size_t n) { return n == 0 ? 0 : size_t(next() % n); }

private:
    uint64_t state_;
};

// Pieces that the program's readers treat specially, for inserting.
const char* const kTokens[] = {
    "<", ">", "</", "/>", "=", "\"", "'", "&amp;", "&lt;", "&", "<![CDATA[", "]]>", "<!--", "-->", "<?xml ",
    "?>", "<!DOCTYPE x [", "\n", "\r\n", " ", "\t", ":", ";", "/", "\\", ".", "_", "-", "#", "0", "00", "9",
    "-1", "1e308", "nan", "inf", "65535", "2147483647", "4294967296", "99999999999999999999", "1/0", "0/0",
    "$(HOME)", "project:", "Kb", "Gb", "E", "b", "%s%n",
};

const uint32_t kInterestingInts[] = {0u, 1u, 2u, 16u, 36u, 127u, 128u, 255u, 256u, 4096u, 65535u,
                                     0x7fffffffu, 0x80000000u, 0xffffffffu, 0xfffffffeu, 0x10000u};

std::string mutate(const std::string& seed, const std::vector<std::string>& seeds, Random& random)
{
    std::string s = seed;
    const size_t steps = 1 + random.below(4);
    for (size_t step = 0; step < steps; ++step) {
        switch (random.below(9)) {
        case 0: // flip one bit
            if (!s.empty())
                s[random.below(s.size())] ^= char(1u << random.below(8));
            break;
        case 1: // any byte
            if (!s.empty())
                s[random.below(s.size())] = char(random.next());
            break;
        case 2: { // insert a byte
            s.insert(s.begin() + random.below(s.size() + 1), char(random.next()));
            break;
        }
        case 3: { // delete a range
            if (s.empty())
                break;
            const size_t at = random.below(s.size());
            s.erase(at, 1 + random.below(std::min<size_t>(16, s.size() - at)));
            break;
        }
        case 4: { // duplicate a range
            if (s.empty())
                break;
            const size_t at = random.below(s.size());
            const std::string piece = s.substr(at, 1 + random.below(64));
            const size_t times = 1 + random.below(8);
            for (size_t i = 0; i < times; ++i)
                s.insert(random.below(s.size() + 1), piece);
            break;
        }
        case 5: { // a telling 32-bit value, little-endian
            const uint32_t value = kInterestingInts[random.below(std::size(kInterestingInts))];
            const char bytes[4] = {char(value), char(value >> 8), char(value >> 16), char(value >> 24)};
            if (s.size() >= 4 && random.below(2) == 0)
                s.replace(random.below(s.size() - 3), 4, bytes, 4);
            else
                s.insert(random.below(s.size() + 1), bytes, 4);
            break;
        }
        case 6: { // insert a token
            const char* token = kTokens[random.below(std::size(kTokens))];
            s.insert(random.below(s.size() + 1), token);
            break;
        }
        case 7: { // splice: the head of this one with the tail of another
            const std::string& other = seeds[random.below(seeds.size())];
            const size_t head = random.below(s.size() + 1);
            const size_t tail = random.below(other.size() + 1);
            s = s.substr(0, head) + other.substr(tail);
            break;
        }
        case 8: { // a byte changed into a neighbouring value
            if (!s.empty())
                s[random.below(s.size())] += char(random.below(2) ? 1 : -1);
            break;
        }
        }
        if (s.size() > kMaxInputSize)
            s.resize(kMaxInputSize);
    }
    return s;
}

bool readFile(const std::filesystem::path& path, std::string& out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

struct Seed
{
    std::string name;
    std::string bytes;
};

void addPath(const std::filesystem::path& path, std::vector<Seed>& seeds, bool& onlyFiles)
{
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) {
        std::vector<std::filesystem::path> files;
        for (const auto& entry : std::filesystem::directory_iterator(path, ec))
            if (entry.is_regular_file(ec))
                files.push_back(entry.path());
        // Directory order differs between machines; the run must not.
        std::sort(files.begin(), files.end());
        for (const auto& file : files) {
            Seed seed{file.filename().string(), {}};
            if (readFile(file, seed.bytes))
                seeds.push_back(std::move(seed));
        }
        onlyFiles = false;
        return;
    }
    Seed seed{path.string(), {}};
    if (!readFile(path, seed.bytes)) {
        std::fprintf(stderr, "ERROR: cannot read %s\n", path.c_str());
        std::exit(2);
    }
    seeds.push_back(std::move(seed));
}

} // namespace

// The build defines KV_FUZZ_CHECK_ALLOCATIONS when no sanitizer owns the
// allocator (under AddressSanitizer, its own limits and libFuzzer's
// -malloc_limit_mb do this job).
#ifdef KV_FUZZ_CHECK_ALLOCATIONS
// A single allocation this large means a reader believed a damaged size.
namespace {
constexpr size_t kMaxAllocation = size_t(256) << 20;

void* allocate(size_t size)
{
    if (size > kMaxAllocation) {
        say("ERROR: an allocation of more than 256 MiB was asked for\n");
        std::abort();
    }
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
} // namespace

void* operator new(size_t size)
{
    return allocate(size);
}
void* operator new[](size_t size)
{
    return allocate(size);
}
void* operator new(size_t size, const std::nothrow_t&) noexcept
{
    if (size > kMaxAllocation)
        allocate(size);
    return std::malloc(size ? size : 1);
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept
{
    if (size > kMaxAllocation)
        allocate(size);
    return std::malloc(size ? size : 1);
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete[](void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, size_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, size_t) noexcept
{
    std::free(p);
}
#endif

int main(int argc, char** argv)
{
    size_t mutations = kDefaultMutations;
    if (const char* text = std::getenv("KV_FUZZ_MUTATIONS"))
        mutations = std::strtoull(text, nullptr, 10);
    std::string seedsOut;
    std::vector<Seed> seeds;
    bool onlyFiles = true;
    bool anyPath = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--mutations" && i + 1 < argc) {
            mutations = std::strtoull(argv[++i], nullptr, 10);
        } else if (arg == "--write-seeds" && i + 1 < argc) {
            seedsOut = argv[++i];
        } else if (arg == "--help" || arg == "-h") {
            std::printf("usage: %s [--mutations N] [--write-seeds DIR] [CORPUS_DIR_OR_FILE ...]\n", argv[0]);
            return 0;
        } else {
            addPath(arg, seeds, onlyFiles);
            anyPath = true;
        }
    }
    if (!anyPath && *KV_FUZZ_CORPUS_DIR && std::filesystem::is_directory(KV_FUZZ_CORPUS_DIR)) {
        addPath(KV_FUZZ_CORPUS_DIR, seeds, onlyFiles);
        anyPath = true;
    }
    if (!anyPath)
        onlyFiles = false;

    if (!onlyFiles && kvFuzzGeneratedSeeds) {
        std::vector<std::string> generated;
        kvFuzzGeneratedSeeds(generated);
        for (size_t i = 0; i < generated.size(); ++i)
            seeds.push_back({"generated-" + std::to_string(i), generated[i]});
    }

    if (!seedsOut.empty()) {
        std::filesystem::create_directories(seedsOut);
        for (const Seed& seed : seeds) {
            std::ofstream out(std::filesystem::path(seedsOut) / seed.name, std::ios::binary | std::ios::trunc);
            out.write(seed.bytes.data(), std::streamsize(seed.bytes.size()));
        }
        std::printf("INFO: wrote %zu seeds to %s\n", seeds.size(), seedsOut.c_str());
        return 0;
    }

    installHandlers();
    size_t runs = 0;
    std::string label;
    for (const Seed& seed : seeds) {
        label = "seed " + seed.name;
        runOne(seed.bytes, label.c_str());
        ++runs;
    }
    if (onlyFiles) {
        std::printf("INFO: %s ran %zu inputs\n", KV_FUZZ_NAME, runs);
        return 0;
    }
    if (seeds.empty())
        seeds.push_back({"empty", std::string()});

    std::vector<std::string> seedBytes;
    for (const Seed& seed : seeds)
        seedBytes.push_back(seed.bytes);

    // Every seed cut short: the commonest damage of all.
    for (const Seed& seed : seeds) {
        const size_t size = seed.bytes.size();
        const size_t step = size <= kFullTruncationSize ? 1 : size / 256 + 1;
        for (size_t length = 0; length < size; length += step) {
            const std::string cut = seed.bytes.substr(0, length);
            label = "seed " + seed.name + " cut to " + std::to_string(length) + " bytes";
            runOne(cut, label.c_str());
            ++runs;
        }
    }

    Random random(0x4b564655'5a5a0001ull);
    for (size_t i = 0; i < mutations; ++i) {
        const Seed& seed = seeds[i % seeds.size()];
        const std::string input = mutate(seed.bytes, seedBytes, random);
        label = "mutation " + std::to_string(i) + " of seed " + seed.name;
        runOne(input, label.c_str());
        ++runs;
    }
    std::printf("INFO: %s ran %zu inputs\n", KV_FUZZ_NAME, runs);
    return 0;
}
