// A URL held in a dynamic value, as the platform's URL objects are: what URL-typed model
// properties hold and what text-to-URL conversion gives. Not a URL parser (that is ns::Url).
#pragma once

#include <memory>
#include <string>

#include "platform/foundation/Object.h"
#include "platform/foundation/Url.h"
#include "platform/foundation/Value.h"

namespace modelmap {

class URLObject : public ns::Object {
 public:
  explicit URLObject(ns::Url url) : url_(std::move(url)) {}
  static ns::Value value(ns::Url url) {
    return ns::Value(std::make_shared<URLObject>(std::move(url)));
  }

  const ns::Url& url() const { return url_; }
  std::string absoluteString() const { return url_.absoluteString(); }

  std::string className() const override { return "NSURL"; }
  std::string description() const override { return url_.absoluteString(); }

 private:
  ns::Url url_;
};

}  // namespace modelmap
