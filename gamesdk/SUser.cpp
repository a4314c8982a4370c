#include "gamesdk/SUser.h"

ns::Value SUser::getPropertys() const {
  ns::Dictionary d;
  putText(d, "userId", userId);
  putText(d, "platformUserId", platformUserId);
  putText(d, "token", token);
  d.setObject("platformId", std::to_string(platformId));
  d.setObject("appId", std::to_string(appId));
  if (extend) d.setObject("extend", *extend);
  putText(d, "acToken", acToken);
  return d;
}
