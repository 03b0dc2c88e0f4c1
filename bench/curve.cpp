/*
 * Times value and slope lookups on five curve shapes.
 */
#include "model/curve.h"

#include <benchmark/benchmark.h>

namespace {

const kr::Curve shapes[] = {
    {0.4, 0, 0.2, 1}, {0.5, 0, 0.5, 1}, {0.15, 0.3, 0.25, 1}, {0.6, 0, 0.85, 0.7}, {0, 0, 1, 1},
};

void curveValueAt(benchmark::State &state)
{
    const kr::Curve c = shapes[state.range(0)];
    double x = 0.0;
    for (auto _ : state) {
        // The changing x keeps the lookup from being timed at one point; it wraps to stay below 1:
        // 0.9963 + 0.0123 = 1.0086 becomes 0.0086.
        x += 0.0123;
        if (x >= 1.0)
            x -= 1.0;
        benchmark::DoNotOptimize(c.valueAt(x));
    }
}

void curveSlopeAt(benchmark::State &state)
{
    const kr::Curve c = shapes[state.range(0)];
    double x = 0.0;
    for (auto _ : state) {
        x += 0.0123;
        if (x >= 1.0)
            x -= 1.0;
        benchmark::DoNotOptimize(c.slopeAt(x));
    }
}

} // namespace

// The range indexes shapes, so it must grow with it.
BENCHMARK(curveValueAt)->DenseRange(0, 4);
BENCHMARK(curveSlopeAt)->DenseRange(0, 4);
BENCHMARK_MAIN();
