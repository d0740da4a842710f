// A form value sent to an ISO-2022-JP page: the conversion into the page's
// encoding and the escaping, at 64 KB and 1 MB, beside python3's codec doing
// the same work on the same text in the same run. The ratio counter is our
// time over python's; both should grow in step with the size.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

#include "web/page_charset.h"
#include "web/web_access.h"

namespace {

// Japanese text with ASCII, umlauts and euro signs among it: the last two
// are not in ISO-2022-JP and go as references, each after a return to ASCII.
std::string Value(size_t bytes)
{
    const std::string piece = "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E Preis 6,49 \xE2\x82\xAC f\xC3\xBCr K\xC3\xB6ln, ";
    std::string text;
    while (text.size() + piece.size() <= bytes)
        text += piece;
    return text;
}

std::string Encoded(const std::string& value)
{
    return WebAccess::encodeValue(EncodeForPage(value, "iso-2022-jp"));
}

// Seconds per run of python3's codec and quoting, best of five.
double PythonSeconds(const std::string& value)
{
    char path[] = "/tmp/form_encoding_XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0)
        return 0;
    close(fd);
    std::ofstream(path, std::ios::binary) << value;
    const std::string command =
        std::string("python3 -c \"import sys,time,urllib.parse\n"
                    "s=open(sys.argv[1],encoding='utf-8').read()\n"
                    "best=1e9\n"
                    "for i in range(5):\n"
                    "  t=time.perf_counter()\n"
                    "  urllib.parse.quote(s.encode('iso2022_jp','xmlcharrefreplace'))\n"
                    "  best=min(best,time.perf_counter()-t)\n"
                    "print(best)\" ") +
        path;
    double seconds = 0;
    if (FILE* p = popen(command.c_str(), "r")) {
        if (std::fscanf(p, "%lf", &seconds) != 1)
            seconds = 0;
        pclose(p);
    }
    std::remove(path);
    return seconds;
}

void BM_Iso2022JpValue(benchmark::State& state)
{
    const std::string value = Value(size_t(state.range(0)) << 10);
    double best = 1e9;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        std::string sent = Encoded(value);
        benchmark::DoNotOptimize(sent);
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    const double python = PythonSeconds(value);
    state.counters["KB"] = double(value.size()) / 1024;
    state.counters["python_ms"] = python * 1000;
    state.counters["ratio_to_python"] = python > 0 ? best / python : 0;
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(value.size()));
}
BENCHMARK(BM_Iso2022JpValue)->Arg(64)->Arg(1024)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
