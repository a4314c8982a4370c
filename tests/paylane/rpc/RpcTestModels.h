// Small model classes shaped like the security SDK's request and result types, for the coding
// and client tests.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "paylane/rpc/DTClass.h"
#include "paylane/rpc/DTNumber.h"
#include "platform/foundation/Value.h"

struct BaseResult : DTModel {
  bool success = false;
  std::optional<std::string> resultCode;
  static const DTClass& classRecord();
  const DTClass& modelClass() const override { return classRecord(); }
};

struct ReportResult : BaseResult {
  std::optional<std::string> pldid;
  std::optional<std::string> token;
  static const DTClass& classRecord();
  const DTClass& modelClass() const override { return classRecord(); }
};

// One property of every kind the decoder converts.
struct Scalars : DTModel {
  signed char c = 0;
  unsigned char uc = 0;
  short s = 0;
  unsigned short us = 0;
  int i = 0;
  unsigned ui = 0;
  long long q = 0;
  unsigned long long uq = 0;
  float f = 0;
  double d = 0;
  bool b = false;
  std::optional<std::string> text;
  std::optional<ns::Date> when;
  std::shared_ptr<DTInteger> typed;
  std::shared_ptr<BaseResult> child;
  ns::Value items;     // NSArray of BaseResult
  ns::Value map;       // NSDictionary of DTLong
  ns::Value untyped;   // NSArray without an element-class method
  static const DTClass& classRecord();
  const DTClass& modelClass() const override { return classRecord(); }
};

struct ReportRequest : DTModel {
  std::optional<std::string> os, pldid, token, umidToken, version, lastTime;
  ns::Value dataMap;
  static const DTClass& classRecord();
  const DTClass& modelClass() const override { return classRecord(); }
};
