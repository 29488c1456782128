// Setting and reading attributes by name in a container of 1,000, beside a
// std::unordered_map of the same names: the container keeps its attributes in
// a list, in insertion order and with duplicate names allowed, as its file
// format requires, and answers names through an index of each name's first
// position, so the ratio shows what keeping that order costs.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "tessel/io/CAttributes.h"

namespace bench_attributes {

namespace {

constexpr int kAttributes = 1000;
constexpr int kOperations = 100000;

std::vector<std::string> makeNames()
{
    std::vector<std::string> names;
    names.reserve(kAttributes);
    char buffer[32];
    for (int i = 0; i < kAttributes; ++i) {
        std::snprintf(buffer, sizeof buffer, "Attribute%04d", i);
        names.emplace_back(buffer);
    }
    return names;
}

const std::vector<std::string>& names()
{
    static const std::vector<std::string> sNames = makeNames();
    return sNames;
}

// Spread over the whole list so that the average lookup walks half of it.
int pick(int operation)
{
    return static_cast<int>((static_cast<unsigned>(operation) * 7919u) % kAttributes);
}

void BM_AttributesSetAndGetByName(benchmark::State& state)
{
    boost::intrusive_ptr<tessel::io::CAttributes> attributes(new tessel::io::CAttributes(nullptr));
    for (int i = 0; i < kAttributes; ++i) {
        attributes->addInt(names()[static_cast<std::size_t>(i)].c_str(), i);
    }
    for (auto _ : state) {
        long long sum = 0;
        for (int op = 0; op < kOperations; ++op) {
            const char* name = names()[static_cast<std::size_t>(pick(op))].c_str();
            attributes->setInt(name, op);
            sum += attributes->getInt(name);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kOperations);
}
BENCHMARK(BM_AttributesSetAndGetByName)->Unit(benchmark::kMillisecond);

void BM_UnorderedMapSetAndGetByName(benchmark::State& state)
{
    std::unordered_map<std::string, int> map;
    for (int i = 0; i < kAttributes; ++i) {
        map.emplace(names()[static_cast<std::size_t>(i)], i);
    }
    for (auto _ : state) {
        long long sum = 0;
        for (int op = 0; op < kOperations; ++op) {
            const char* name = names()[static_cast<std::size_t>(pick(op))].c_str();
            map[name] = op;
            sum += map.find(name)->second;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kOperations);
}
BENCHMARK(BM_UnorderedMapSetAndGetByName)->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace bench_attributes
