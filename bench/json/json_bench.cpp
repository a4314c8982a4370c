// Reading and writing a typical 64 KiB server reply as dynamic values, against the JSON library's
// own document model on the same bytes.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>
#include <random>
#include <string>

#include "platform/foundation/Json.h"

namespace {

// A paged list reply: objects with ids, names (some not ASCII), prices, flags, tags and a
// nested owner, grown until the text reaches about 64 KiB.
const std::string& reply() {
  static const std::string text = [] {
    std::mt19937 random(7);
    const char* names[] = {"龙之谷礼包", "Gold pack", "月卡 \"VIP\"", "Starter bundle / daily",
                           "钻石×60"};
    ns::Array items;
    std::string json;
    for (int i = 0; json.size() < 64 * 1024; ++i) {
      ns::Array tags;
      for (int t = 0; t < 3; ++t) tags.push_back("tag" + std::to_string(random() % 50));
      items.push_back(ns::Dictionary{
          {"id", 100000 + i},
          {"name", names[i % 5]},
          {"price", static_cast<double>(random() % 100000) / 100.0},
          {"discount", 0.85},
          {"on_sale", i % 3 == 0},
          {"stock", static_cast<long long>(random() % 1000)},
          {"tags", tags},
          {"owner", ns::Dictionary{{"uid", 9000000000LL + i},
                                   {"nick", "player_" + std::to_string(i)},
                                   {"level", static_cast<int>(random() % 90)},
                                   {"vip", ns::Value::null()}}},
          {"desc",
           "Line one\nline two with a link https://example.com/item?id=" + std::to_string(i)},
      });
      ns::Value body(ns::Dictionary{
          {"code", 0},
          {"msg", "ok"},
          {"data", ns::Dictionary{{"items", items}, {"page", 1}, {"total", i + 1}}}});
      json = *ns::JSONSerialization::stringWithJSONObject(body);
    }
    return json;
  }();
  return text;
}

void ValueRead(benchmark::State& state) {
  const std::string& bytes = reply();
  for (auto _ : state) {
    ns::Value v = ns::JSONSerialization::JSONObjectWithData(bytes);
    benchmark::DoNotOptimize(v);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

void LibraryDocumentParse(benchmark::State& state) {
  const std::string& bytes = reply();
  for (auto _ : state) {
    nlohmann::json j = nlohmann::json::parse(bytes);
    benchmark::DoNotOptimize(j);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

void ValueWrite(benchmark::State& state) {
  const std::string& bytes = reply();
  ns::Value v = ns::JSONSerialization::JSONObjectWithData(bytes);
  for (auto _ : state) {
    auto text = ns::JSONSerialization::stringWithJSONObject(v);
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

void LibraryDocumentDump(benchmark::State& state) {
  const std::string& bytes = reply();
  nlohmann::json j = nlohmann::json::parse(bytes);
  for (auto _ : state) {
    std::string text = j.dump();
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

BENCHMARK(ValueRead);
BENCHMARK(LibraryDocumentParse);
BENCHMARK(ValueWrite);
BENCHMARK(LibraryDocumentDump);

}  // namespace
