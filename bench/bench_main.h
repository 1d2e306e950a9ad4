// The main of every benchmark program: the log stays out of the figures.
#pragma once

#include <benchmark/benchmark.h>

#include "platform/log.h"

// Expands to a whole main, so a program uses it once. Logging is set before any benchmark code
// runs. An argument Google Benchmark does not recognise ends the program with 1 before anything is
// measured; otherwise it returns 0.
#define HC_BENCHMARK_MAIN()                                            \
  int main(int argc, char** argv) {                                    \
    hc::setLogLevel(hc::LogLevel::Warning);                            \
    hc::setLogFile("");                                                \
    benchmark::Initialize(&argc, argv);                                \
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;  \
    benchmark::RunSpecifiedBenchmarks();                               \
    benchmark::Shutdown();                                             \
    return 0;                                                          \
  }
