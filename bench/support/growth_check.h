#pragma once
// Growth checks for parsers of outside input: each hostile shape is made at n and at 2n bytes and parsed;
// doubling the input may at most about double the time (a ratio above kGrowthLimit means a step that is
// worse than linear). The program prints one line per shape and exits 1 when any shape grows too fast.
//
//   int main(int argc, char** argv) {
//       return kivo::bench::runGrowthChecks(argc, argv, {
//           {"decodeHeader: unclosed words", [](size_t n) { return repeatTo("=?a", n); },
//            [](const std::string& s) { kivo::bench::keep(kivo::decodeHeader(s)); }},
//       });
//   }
//
// Arguments: an optional base size in bytes (default 1 MiB, or the program's own) and an optional filter (a
// text that the shape's name must contain).

#include <malloc.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kivo::bench {

inline constexpr double kGrowthLimit = 2.2;

struct GrowthShape {
    std::string name;
    std::function<std::string(size_t bytes)> make;  // hostile input of about that many bytes
    std::function<void(const std::string& input)> parse;
};

// What the last parse made; freed after its clock has stopped, since the allocator's cost of freeing many
// small blocks is no step of the parser's.
inline std::shared_ptr<void>& lastResult() {
    static std::shared_ptr<void> result;
    return result;
}

// Keeps a result until the clock has stopped, so the optimiser cannot drop the work that made it.
template <typename T>
void keep(T&& value) {
    lastResult() = std::make_shared<std::decay_t<T>>(std::forward<T>(value));
}

// `unit` repeated until the text holds at least `bytes` bytes.
inline std::string repeatTo(std::string_view unit, size_t bytes) {
    std::string out;
    if (unit.empty()) return out;
    out.reserve(bytes + unit.size());
    while (out.size() < bytes) out.append(unit);
    return out;
}

// The processor time of this thread: a busy machine's other work does not count.
inline double threadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

inline double secondsFor(const GrowthShape& shape, const std::string& input) {
    double start = threadSeconds();
    shape.parse(input);
    double seconds = threadSeconds() - start;
    lastResult().reset();
    return seconds;
}

// The fastest of a few parses of each size, taken in turns so that both see the same machine.
inline std::pair<double, double> bestSeconds(const GrowthShape& shape, const std::string& small,
                                             const std::string& large) {
    double a = 1e300, b = 1e300, total = 0;
    for (int run = 0; run < 9 && (run < 3 || total < 3.0); ++run) {
        double s = secondsFor(shape, small), l = secondsFor(shape, large);
        a = std::min(a, s);
        b = std::min(b, l);
        total += s + l;
    }
    return {a, b};
}

// One shape, in a process of its own: what earlier shapes left in the allocator would otherwise weigh on
// the sizes unevenly. True when it grows no faster than allowed.
inline bool checkShape(const GrowthShape& shape, size_t base) {
    std::fflush(stdout);
    pid_t child = fork();
    if (child < 0) {
        std::perror("fork");
        return false;
    }
    if (child == 0) {
        // The allocator would serve large blocks from reused heap below its adaptive threshold and from
        // fresh pages above it, a step in cost that is no growth of the parser's: a fixed threshold gives
        // every size the same kind of memory.
        mallopt(M_MMAP_THRESHOLD, 256 * 1024);
        const std::string small = shape.make(base), large = shape.make(2 * base);
        secondsFor(shape, small);  // warm up caches and lazily built tables
        auto [a, b] = bestSeconds(shape, small, large);
        // Below a tenth of a millisecond the clock's own noise decides the ratio: such shapes pass.
        double ratio = a > 1e-4 ? b / a : 1.0;
        bool ok = ratio <= kGrowthLimit;
        std::printf("%-58s %10zu %10.2f %10.2f %6.2fx%s\n", shape.name.c_str(), small.size(), a * 1e3,
                    b * 1e3, b / std::max(a, 1e-9), ok ? "" : "  TOO FAST A GROWTH");
        std::fflush(stdout);
        std::exit(ok ? 0 : 1);  // the shape's own statics (temporary folders) are cleaned up
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status) == 0;
    std::printf("%-58s crashed\n", shape.name.c_str());
    return false;
}

inline int runGrowthChecks(int argc, char** argv, const std::vector<GrowthShape>& shapes,
                           size_t defaultBase = size_t(1) << 20) {
    size_t base = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 0;
    if (base == 0) base = defaultBase;
    std::string_view filter = argc > 2 ? argv[2] : "";
    int failures = 0;
    std::printf("%-58s %10s %10s %10s %7s\n", "shape", "bytes", "ms", "ms at 2x", "ratio");
    for (const GrowthShape& shape : shapes)
        if (shape.name.find(filter) != std::string::npos) failures += !checkShape(shape, base);
    return failures ? 1 : 0;
}

}  // namespace kivo::bench
