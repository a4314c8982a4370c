/*
 * Puts a fixed tag before each message; SDebugLog() reads the debug flag anew on every call.
 */
#include "gamesdk/SLog.h"

#include "gamesdk/SDataCenter.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"

void SLog(std::string_view message) { ns::log(ns::format("%@:%@", "DAZIV", message)); }

void SDebugLog(std::string_view message) {
  if (SDataCenter::getInstance()->debugEnabled()) SLog(message);
}
