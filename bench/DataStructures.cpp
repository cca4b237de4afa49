// Game code's data structures on their hot paths. The same algorithms for lua5.4 are in
// ds_bench.lua; ds_vs_lua.sh runs both side by side and prints the ratios.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "Files/Support/Support_Data_Structures.h"
#include "Platform/MemoryManager.h"

namespace {

DsValue Real(double d) { return DsValue{VALUE_REAL, 0, nullptr, d}; }

// n string keys "key0" .. made once, outside the timed loops.
struct Keys {
    std::vector<std::string> texts;
    std::vector<DsValue> values;
    explicit Keys(int n) {
        texts.reserve(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) texts.push_back("key" + std::to_string(i));
        for (std::string& t : texts) values.push_back(DsValue{VALUE_STRING, 0, t.data(), 0});
    }
};

void BM_ListAddRead(benchmark::State& state) {
    for (auto _ : state) {
        CDS_List l;
        for (int i = 0; i < 100000; ++i) {
            const DsValue v = Real(i);
            l.Add(&v);
        }
        double sum = 0;
        for (int i = 0; i < 100000; ++i) sum += l.Get(i)->val;
        if (sum != 4999950000.0) state.SkipWithError("wrong sum");
    }
}
BENCHMARK(BM_ListAddRead)->Unit(benchmark::kMillisecond);

void AddAll(CDS_Map& m, const Keys& keys) {
    for (size_t i = 0; i < keys.values.size(); ++i) {
        const DsValue v = Real(static_cast<double>(i));
        m.Add(&keys.values[i], &v);
    }
}

double FindAll(const CDS_Map& m, const Keys& keys, int rounds) {
    double sum = 0;
    for (int r = 0; r < rounds; ++r)
        for (const DsValue& k : keys.values) sum += m.Find(&k)->valueReal;
    return sum;
}

// Adds n keys, then finds every key `rounds` times.
void MapAddFind(benchmark::State& state, int n, int rounds) {
    Keys keys(n);
    for (auto _ : state) {
        CDS_Map m;
        AddAll(m, keys);
        benchmark::DoNotOptimize(FindAll(m, keys, rounds));
    }
}
void BM_MapAddFind1k(benchmark::State& state) { MapAddFind(state, 1000, 100); }
void BM_MapAddFind100k(benchmark::State& state) { MapAddFind(state, 100000, 1); }
BENCHMARK(BM_MapAddFind1k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MapAddFind100k)->Unit(benchmark::kMillisecond);

// Whole-number real keys (i * 3), as the VM row BM_MapAddFind adds and finds them: the
// map's own share of that row.
void BM_MapAddFindReal100k(benchmark::State& state) {
    for (auto _ : state) {
        CDS_Map m;
        for (int i = 0; i < 100000; ++i) {
            const DsValue k = Real(i * 3.0), v = Real(i);
            m.Add(&k, &v);
        }
        double sum = 0;
        for (int i = 0; i < 100000; ++i) {
            const DsValue k = Real(i * 3.0);
            sum += m.Find(&k)->valueReal;
        }
        if (sum != 4999950000.0) state.SkipWithError("wrong sum");
    }
}
BENCHMARK(BM_MapAddFindReal100k)->Unit(benchmark::kMillisecond);

// Finds only, in a map built once.
void MapFind(benchmark::State& state, int n, int rounds) {
    Keys keys(n);
    CDS_Map m;
    AddAll(m, keys);
    for (auto _ : state) benchmark::DoNotOptimize(FindAll(m, keys, rounds));
}
void BM_MapFind1k(benchmark::State& state) { MapFind(state, 1000, 100); }
void BM_MapFind100k(benchmark::State& state) { MapFind(state, 100000, 1); }
BENCHMARK(BM_MapFind1k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MapFind100k)->Unit(benchmark::kMillisecond);

// A queue kept about 64 long through 200000 enqueues and as many dequeues.
void BM_QueueTraffic(benchmark::State& state) {
    for (auto _ : state) {
        CDS_Queue q;
        DsValue out = Real(0);
        double sum = 0;
        for (int i = 0; i < 200000; ++i) {
            const DsValue v = Real(i);
            q.Enqueue(&v);
            if (i >= 64) {
                q.Dequeue(&out);
                sum += out.val;
            }
        }
        while (q.Dequeue(&out)) sum += out.val;
        if (sum != 19999900000.0) state.SkipWithError("wrong sum");
    }
}
BENCHMARK(BM_QueueTraffic)->Unit(benchmark::kMillisecond);

void BM_GridSetGet(benchmark::State& state) {
    for (auto _ : state) {
        CDS_Grid g(300, 300);
        for (int x = 0; x < 300; ++x)
            for (int y = 0; y < 300; ++y) {
                const DsValue v = Real(x + y);
                g.Operate(1, x, y, &v);
            }
        double sum = 0;
        for (int x = 0; x < 300; ++x)
            for (int y = 0; y < 300; ++y) sum += g.Get(x, y)->val;
        if (sum != 26910000.0) state.SkipWithError("wrong sum");
    }
}
BENCHMARK(BM_GridSetGet)->Unit(benchmark::kMillisecond);

// A list of 10000 values, every other one a short text, written to its text and read back.
void BM_ListTextWriteRead(benchmark::State& state) {
    CDS_List l;
    char text[] = "word";
    for (int i = 0; i < 10000; ++i) {
        const DsValue v = (i % 2) ? DsValue{VALUE_STRING, 0, text, 0} : Real(i);
        l.Add(&v);
    }
    for (auto _ : state) {
        char* t = l.WriteToString();
        CDS_List back;
        if (!back.ReadFromString(t) || back.Size() != 10000) state.SkipWithError("read failed");
        MEM_FREE(t);
    }
}
BENCHMARK(BM_ListTextWriteRead)->Unit(benchmark::kMillisecond);

}  // namespace
