// The share module (tag 1): forwards share calls to the share plugin, found afresh on each call;
// without the plugin it raises "getPlugin". One per process.
#pragma once

#include <memory>
#include <string>

#include "gamesdk/SModule.h"

class SPluginShare;

class DAZIVShare : public SModule {
 public:
  static std::shared_ptr<DAZIVShare> getInstance();
  std::string className() const override { return "DAZIVShare"; }

  std::shared_ptr<SPluginShare> getPlugin() const;

  void doShareWithContents(const ns::Value& contents);
  // toSocial:
  void doShareWithContents(const ns::Value& contents, unsigned long social);
  // toSocials:
  void doShareWithContents(const ns::Value& contents, const ns::Array& socials);

 private:
  DAZIVShare() : SModule(1) {}
};
