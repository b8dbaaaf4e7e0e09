/*
 * Runs every selected benchmark in one pass and returns 0 whatever they report, with the
 * application object alive until the last one ends.
 */
#include "run_benchmarks.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

#include "ui/application.h"
#include "ui/dispatch.h"

namespace bench {

int RunBenchmarks(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  ui::Application app(argc, argv);
  ui::InstallUiThread();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

}  // namespace bench
