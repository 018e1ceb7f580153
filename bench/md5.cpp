// Throughput of the archive's digests over 16 MiB against OpenSSL's MD5, the
// reference the start-up check is measured by. Prints both ratios at the end.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "files/md5.h"
#include "files/native/md5.h"
#include "files/packed.h"

namespace {

// 16 MiB, that is 16,777,216 bytes; iterations() * size is computed in 64 bits, so the byte totals
// below cannot overflow.
constexpr std::int32_t size = 16 << 20;

std::vector<std::uint8_t>& input() {
    // Built on the first call only; every benchmark then hashes the same bytes.
    static std::vector<std::uint8_t> data = [] {
        std::vector<std::uint8_t> d(size);
        // Each byte is bits 24 to 31 of the 64-bit product, which gives fixed but varied data
        // without a random generator.
        for (std::size_t i = 0; i < d.size(); ++i) d[i] = std::uint8_t(i * 2654435761u >> 24);
        return d;
    }();
    return data;
}

void md5_buffer(benchmark::State& state) {
    std::uint8_t digest[16];
    for (auto _ : state) {
        files::native::md5_buffer(input().data(), digest, size);
        benchmark::DoNotOptimize(digest);
    }
    // This makes the library compute the bytes_per_second counter that Reporter collects.
    state.SetBytesProcessed(state.iterations() * size);
}

void keyedHash(benchmark::State& state) {
    const std::uint8_t* key = files::packed::archiveKeyB();
    for (auto _ : state) {
        files::md5::MD5 d = files::md5::keyedHash(input().data(), key, size, files::packed::archiveKeyLength);
        benchmark::DoNotOptimize(d);
    }
    state.SetBytesProcessed(state.iterations() * size);
}

void openssl_MD5(benchmark::State& state) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    for (auto _ : state) {
        // With a null engine, EVP_Digest uses the default MD5 and writes 16 into length.
        EVP_Digest(input().data(), std::size_t(size), digest, &length, EVP_md5(), nullptr);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(state.iterations() * size);
}

BENCHMARK(md5_buffer)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(keyedHash)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(openssl_MD5)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// Keeps each run's bytes per second besides the usual console table.
class Reporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            // Runs without SetBytesProcessed have no such counter and are left out.
            auto it = r.counters.find("bytes_per_second");
            // With repetitions the median stands for the benchmark.
            if (it != r.counters.end() && (r.aggregate_name.empty() || r.aggregate_name == "median"))
                rate[r.run_name.function_name] = it->second.value;
        }
        // Forwarding afterwards keeps the usual console table.
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> rate;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // If the OpenSSL run was filtered out, operator[] inserts 0, and the reference > 0 test below
    // then suppresses every ratio.
    const double reference = reporter.rate["openssl_MD5"];
    // The count test skips names whose benchmark did not run, rather than inserting a zero rate
    // for them.
    for (const char* name : {"md5_buffer", "keyedHash"})
        if (reference > 0 && reporter.rate.count(name))
            std::printf("%s / OpenSSL MD5 = %.3f\n", name, reporter.rate[name] / reference);
    benchmark::Shutdown();
}
