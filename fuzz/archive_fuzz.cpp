// Keyed archives read back from files: foreign, corrupt or hostile archives give nil, never a
// crash. One registered class lets the fuzzer reach the object decoding paths.
#include <cstdint>
#include <memory>

#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/Object.h"

namespace {

// A node with one field per kind of coder call. Its child may hold another archived FuzzSample, so
// nested input makes the decoder re-enter initWithCoder.
class Sample : public ns::Object, public ns::Coding {
 public:
  // Must stay equal to the name given to registerClass below.
  std::string className() const override { return "FuzzSample"; }
  void encodeWithCoder(ns::KeyedArchiver& coder) const override {
    coder.encodeObject(child, "child");
    coder.encodeInt(number, "number");
    coder.encodeDouble(ratio, "ratio");
    coder.encodeBool(flag, "flag");
  }
  static std::shared_ptr<Sample> initWithCoder(ns::KeyedUnarchiver& coder) {
    auto sample = std::make_shared<Sample>();
    sample->child = coder.decodeObjectForKey("child");
    sample->number = coder.decodeIntForKey("number");
    sample->ratio = coder.decodeDoubleForKey("ratio");
    // The reads after this one ask for the same keys as other types and drop the results, so
    // conversions between stored and requested types are exercised too.
    sample->flag = coder.decodeBoolForKey("flag");
    (void)coder.decodeInt64ForKey("number");
    (void)coder.decodeFloatForKey("ratio");
    (void)coder.decodeIntegerForKey("ratio");
    (void)coder.decodeObjectOfClass<Sample>("child");
    return sample;
  }
  ns::Value child;
  int number = 0;
  double ratio = 0;
  bool flag = false;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Runs once before the first input, so every input is decoded with the class already known.
  ns::KeyedUnarchiver::registerClass<Sample>("FuzzSample");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ns::Value value = ns::KeyedUnarchiver::unarchiveObjectWithData(ns::Data(data, data + size));
  // Writing back whatever was read also drives encodeWithCoder with decoded values; the result is
  // not compared.
  if (!value.isNil()) (void)ns::KeyedArchiver::archivedDataWithRootObject(value, nullptr);
  return 0;
}
