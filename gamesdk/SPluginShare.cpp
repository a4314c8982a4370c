/*
 * Logs share requests by default and lets one of the three overloads, the one taking contents
 * alone, be called by name. Other names fall through to SPlugin.
 */
#include "gamesdk/SPluginShare.h"

#include "gamesdk/SLog.h"
#include "platform/foundation/Format.h"

void SPluginShare::doShareWithContents(const ns::Value& contents) {
  SDebugLog(ns::format("%s contents=%@", "-[SPluginShare doShareWithContents:]", contents));
}

void SPluginShare::doShareWithContents(const ns::Value& contents, unsigned long social) {
  SDebugLog(ns::format("%s contents=%@  social=%lu",
                       "-[SPluginShare doShareWithContents:toSocial:]", contents, social));
}

void SPluginShare::doShareWithContents(const ns::Value& contents, const ns::Array& socials) {
  SDebugLog(ns::format("%s contents=%@  socials=%@",
                       "-[SPluginShare doShareWithContents:toSocials:]", contents, socials));
}

bool SPluginShare::respondsToSelector(std::string_view name) const {
  // The overloads with social channels need a second argument, which a call by name can't carry,
  // so they are not offered here.
  return name == "doShareWithContents:" || SPlugin::respondsToSelector(name);
}

void SPluginShare::performSelector(std::string_view name, const ns::Value& argument) {
  // The call is virtual, so a working share plugin's override runs.
  if (name == "doShareWithContents:") return doShareWithContents(argument);
  SPlugin::performSelector(name, argument);
}
