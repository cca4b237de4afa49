// Hot paths of the foundation containers: instance-id lookups and saved-game style stream
// writes and reads.
#include <benchmark/benchmark.h>

#include "Files/Support/Support_Stream.h"
#include "Platform/Hash.h"

// Times lookups in a Hash filled beforehand with n consecutive ids, and a round trip of 4,096 ints
// through a new CStream in each pass.
static void BM_HashFind(benchmark::State& state) {
    Hash<void> table(512);
    static int dummy;
    const int n = static_cast<int>(state.range(0));
    for (int i = 0; i < n; ++i) table.Insert(100000 + i, &dummy);
    int key = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(table.Find(100000 + key));
        // 7 shares no factor with 512 or 8192, so the steps reach every key before one repeats.
        key = (key + 7) % n;
    }
    // The entries all point to one static int, which must not be freed.
    table.Clear(kDeleteNone);
}
BENCHMARK(BM_HashFind)->Arg(512)->Arg(8192);

static void BM_StreamWriteReadInts(benchmark::State& state) {
    for (auto _ : state) {
        CStream s(0);
        for (int i = 0; i < 4096; ++i) s.WriteInt(i);
        s.SetPosition(0);
        int64_t sum = 0;
        for (int i = 0; i < 4096; ++i) sum += s.ReadInt();
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_StreamWriteReadInts);
