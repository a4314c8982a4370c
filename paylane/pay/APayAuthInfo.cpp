/*
 * Builds both text forms of an authorisation record through one shared helper, so they keep the
 * same order of parts and skip the same absent values; only the parameter names differ.
 */
#include "paylane/pay/APayAuthInfo.h"

namespace {

std::string form(const APayAuthInfo& info, const char* app, const char* redirect,
                 const char* partner) {
  std::string out;
  if (info.appID) out += std::string(app) + "=" + *info.appID;
  if (info.redirectUri) out += std::string("&") + redirect + "=" + *info.redirectUri;
  if (info.pid) out += std::string("&") + partner + "=" + *info.pid;
  return out;
}

}  // namespace

std::string APayAuthInfo::description() const {
  return form(*this, "thirdpartyId", "redirectUri", "pid");
}

std::string APayAuthInfo::wapDescription() const {
  return form(*this, "app_id", "redirect_url", "partner");
}
