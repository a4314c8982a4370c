// Base of the share plugin (tag 1): sharing contents to one or several social channels. The
// base only writes debug log lines; the working share plugin overrides it.
#pragma once

#include <string>

#include "gamesdk/SPlugin.h"

class SPluginShare : public SPlugin {
 public:
  SPluginShare() : SPlugin(1) {}
  std::string className() const override { return "SPluginShare"; }

  virtual void doShareWithContents(const ns::Value& contents);
  // toSocial: one channel.
  virtual void doShareWithContents(const ns::Value& contents, unsigned long social);
  // toSocials: several channels.
  virtual void doShareWithContents(const ns::Value& contents, const ns::Array& socials);

  bool respondsToSelector(std::string_view name) const override;
  void performSelector(std::string_view name, const ns::Value& argument) override;
};
