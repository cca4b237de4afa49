// Looking instances up by id as the room fills: the id table grows with its count, so a
// lookup should cost the same at 100 instances as at 100,000.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "Files/Object/Instance.h"
#include "Files/Object/Instance_List.h"

// Arguments: the instance count and the stride between successive ids looked up. A stride of
// 1 walks the ids in order, as a walk over the room does (the nodes then come from the
// cache, leaving the table's own work); a large prime stride lands each lookup far from the
// last one.
static void BM_InstanceFind(benchmark::State& state) {
    InstanceTable_Init();
    const int n = static_cast<int>(state.range(0));
    const int stride = static_cast<int>(state.range(1));
    std::vector<std::unique_ptr<CInstance>> made;
    made.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        made.push_back(std::make_unique<CInstance>());
        made.back()->id = 100000 + i;
        InstanceTable_Add(made.back().get());
    }
    int key = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Instance_Find(100000 + key));
        key = (key + stride) % n;
    }
    for (auto& inst : made) InstanceTable_Remove(inst.get());
}
BENCHMARK(BM_InstanceFind)->ArgsProduct({{100, 1000, 10000, 100000}, {1, 7919}});
