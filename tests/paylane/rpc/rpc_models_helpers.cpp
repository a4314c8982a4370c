/*
 * Builds the runtime class records for the RPC test models, pairing each property name with a
 * member pointer so that code can reach fields by name. Each classRecord() keeps its record in a
 * function-local static, so the first call builds it and later calls return the same object.
 * Records refer to one another through these calls, which makes a needed record come into being on
 * demand. The static initialiser at the end calls all four, so lookups by class name work without
 * any test touching the models first.
 */
#include "tests/paylane/rpc/RpcTestModels.h"

const DTClass& BaseResult::classRecord() {
  static const DTClass& cls = DTClassBuilder<BaseResult>("BaseResult")
                                  .property("success", &BaseResult::success)
                                  .property("resultCode", &BaseResult::resultCode)
                                  .build();
  return cls;
}

const DTClass& ReportResult::classRecord() {
  // The second argument is the parent record. Evaluating it builds the BaseResult record if it
  // does not exist yet, so the order of calls does not matter. "success" and "resultCode" belong
  // to that parent and are not listed again here.
  static const DTClass& cls = DTClassBuilder<ReportResult>("ReportResult", &BaseResult::classRecord())
                                  .property("pldid", &ReportResult::pldid)
                                  .property("token", &ReportResult::token)
                                  .build();
  return cls;
}

const DTClass& Scalars::classRecord() {
  // The container properties carry an explicit Objective-C type encoding as a third argument.
  // elementClass() then says what a container holds: "items" holds BaseResult objects and "map"
  // holds DTLong values. "untyped" has an encoding but no element class, which keeps the case of a
  // plain array in the model.
  static const DTClass& cls = DTClassBuilder<Scalars>("Scalars")
                                  .property("c", &Scalars::c)
                                  .property("uc", &Scalars::uc)
                                  .property("s", &Scalars::s)
                                  .property("us", &Scalars::us)
                                  .property("i", &Scalars::i)
                                  .property("ui", &Scalars::ui)
                                  .property("q", &Scalars::q)
                                  .property("uq", &Scalars::uq)
                                  .property("f", &Scalars::f)
                                  .property("d", &Scalars::d)
                                  .property("b", &Scalars::b)
                                  .property("text", &Scalars::text)
                                  .property("when", &Scalars::when)
                                  .property("typed", &Scalars::typed)
                                  .property("child", &Scalars::child)
                                  .property("items", &Scalars::items, "@\"NSArray\"")
                                  .property("map", &Scalars::map, "@\"NSDictionary\"")
                                  .property("untyped", &Scalars::untyped, "@\"NSArray\"")
                                  .elementClass("items", &BaseResult::classRecord())
                                  .elementClass("map", &DTLong::classRecord())
                                  .build();
  return cls;
}

const DTClass& ReportRequest::classRecord() {
  // The values of "dataMap" are declared as strings, through the built-in NSString record rather
  // than a model record.
  static const DTClass& cls = DTClassBuilder<ReportRequest>("ReportRequest")
                                  .property("os", &ReportRequest::os)
                                  .property("pldid", &ReportRequest::pldid)
                                  .property("token", &ReportRequest::token)
                                  .property("umidToken", &ReportRequest::umidToken)
                                  .property("version", &ReportRequest::version)
                                  .property("lastTime", &ReportRequest::lastTime)
                                  .property("dataMap", &ReportRequest::dataMap, "@\"NSDictionary\"")
                                  .elementClass("dataMap", &DTClass::NSString())
                                  .build();
  return cls;
}

// Named lookups ("@\"ReportResult\"") need the records registered before the first call.
[[maybe_unused]] static const bool registered = (BaseResult::classRecord(), ReportResult::classRecord(),
                                                 Scalars::classRecord(), ReportRequest::classRecord(), true);
