// Benchmark entry point: a QGuiApplication-free run is enough for the
// kernels, but widgets-based measurements need an application object.
#include <QApplication>
#include <benchmark/benchmark.h>

#include "imageops/rowBands.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Kernels keep to one thread unless a benchmark asks for more (the
    // threads argument of BM_Filter and BM_Effect): the other benchmarks
    // time the CPU of their own thread.
    qp::SetBandThreads(1);
    ::benchmark::Initialize(&argc, argv);
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    return 0;
}
