// Mapping 10,000 reply dictionaries of 12 keys into models, against hand-written assignment of
// the same fields with the same type checks. Goal: the mapping within 3x of the hand-written code.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <optional>
#include <string>

#include "modelmap/ClassBuilder.h"
#include "modelmap/NSObject+TQKeyValue.h"
#include "platform/foundation/NumberText.h"

namespace {

using modelmap::ClassBuilder;
using modelmap::ClassInfo;
using ns::Dictionary;
using ns::Value;
using Text = std::optional<std::string>;

// Each iteration frees some 100,000 blocks; glibc's default trimming then hands the heap back to
// the system and faults it in again, which swamps both sides with allocator noise. Keep the heap.
const bool kHeapKept = [] {
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  mallopt(M_MMAP_THRESHOLD, 1 << 30);
  mallopt(M_TOP_PAD, 256 << 20);
  return true;
}();

struct Comment : modelmap::ModelBase<Comment> {
  Value Id;
  Text full_name, content, createtime, plpic, avatar, vippic;
  Value number_reply, good, isgood, level, goldcoin;
  static const ClassInfo& classInfo() {
    static const ClassInfo& c = ClassBuilder<Comment>("Comment")
                                    .prop("Id", &Comment::Id, "NSNumber")
                                    .prop("full_name", &Comment::full_name)
                                    .prop("content", &Comment::content)
                                    .prop("createtime", &Comment::createtime)
                                    .prop("plpic", &Comment::plpic)
                                    .prop("avatar", &Comment::avatar)
                                    .prop("vippic", &Comment::vippic)
                                    .prop("number_reply", &Comment::number_reply, "NSNumber")
                                    .prop("good", &Comment::good, "NSNumber")
                                    .prop("isgood", &Comment::isgood, "NSNumber")
                                    .prop("level", &Comment::level, "NSNumber")
                                    .prop("goldcoin", &Comment::goldcoin, "NSNumber")
                                    .replacedKeyFromPropertyName([] {
                                      return Dictionary{{"Id", "id"}};
                                    })
                                    .build();
    return c;
  }
};

Value replies() {
  ns::Array list;
  for (int i = 0; i < 10000; ++i) {
    list.push_back(Dictionary{{"id", i},
                              {"full_name", "玩家" + std::to_string(i)},
                              {"content", "这个游戏很好玩，推荐给大家 #" + std::to_string(i)},
                              {"createtime", "2024-04-01 12:00:00"},
                              {"plpic", ""},
                              {"avatar", "http://img.example/avatar/" + std::to_string(i) + ".jpg"},
                              {"vippic", "http://img.example/vip/3.png"},
                              {"number_reply", i % 7},
                              {"good", i % 100},
                              {"isgood", i % 2},
                              {"level", 1 + i % 9},
                              {"goldcoin", "100"}});
  }
  return Value(std::move(list));
}

// What careful hand-written code does per field: take the right kind, convert the usual other one.
void text(Text& member, const Value& v) {
  if (const std::string* s = v.asString())
    member = *s;
  else if (v.isNumber())
    member = v.stringValue();
}

void number(Value& member, const Value& v) {
  if (v.isNumber())
    member = v;
  else if (const std::string* s = v.asString())
    member = Value(ns::text::longLongValue(*s));
}

void BM_HandWritten(benchmark::State& state) {
  Value input = replies();
  for (auto _ : state) {
    ns::Array objects;
    objects.reserve(input.count());
    for (const Value& element : *input.asArray()) {
      const Dictionary* d = element.asDictionary();
      if (!d) continue;
      auto m = std::make_shared<Comment>();
      number(m->Id, (*d)["id"]);
      text(m->full_name, (*d)["full_name"]);
      text(m->content, (*d)["content"]);
      text(m->createtime, (*d)["createtime"]);
      text(m->plpic, (*d)["plpic"]);
      text(m->avatar, (*d)["avatar"]);
      text(m->vippic, (*d)["vippic"]);
      number(m->number_reply, (*d)["number_reply"]);
      number(m->good, (*d)["good"]);
      number(m->isgood, (*d)["isgood"]);
      number(m->level, (*d)["level"]);
      number(m->goldcoin, (*d)["goldcoin"]);
      objects.push_back(Value(std::move(m)));
    }
    benchmark::DoNotOptimize(objects);
  }
  state.SetItemsProcessed(state.iterations() * input.count());
}
BENCHMARK(BM_HandWritten)->Unit(benchmark::kMillisecond);

void BM_Mapping(benchmark::State& state) {
  Value input = replies();
  for (auto _ : state) {
    Value objects = TQKeyValue::vz_objectArrayWithKeyValuesArray(Comment::classInfo(), input);
    benchmark::DoNotOptimize(objects);
  }
  state.SetItemsProcessed(state.iterations() * input.count());
}
BENCHMARK(BM_Mapping)->Unit(benchmark::kMillisecond);

}  // namespace
