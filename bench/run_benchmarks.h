// The benches' main, shared by every benchmark program that needs the UI thread.
#pragma once

namespace bench {

// The offscreen platform unless another is set, the program's application object on the main
// thread as its UI thread, then Google Benchmark over the given command line.
int RunBenchmarks(int argc, char** argv);

}  // namespace bench
