/*
 * Turns a numeric kind into a short type text on construction and sanitises the three parts only
 * when the entry is written, so the fields keep their raw values.
 */
#include "paylane/pay/MQPErrorTrack.h"

#include "paylane/pay/MQPTrackUtil.h"

MQPErrorTrack::MQPErrorTrack(int kind, std::optional<std::string> code,
                             std::optional<std::string> description)
    : errorCode(std::move(code)), errorDetail(std::move(description)) {
  switch (kind) {
    case kBizError:
      errorType = "ex";
      break;
    case kNetError:
      errorType = "ne";
      break;
    case kCrash:
      errorType = "cs";
      break;
    case kWarn:
      errorType = "wr";
      break;
    default:
      break;
  }
}

// A detail of "a^b" is written as "ab", because "^" separates entries in the record.
std::string MQPErrorTrack::description() const {
  return MQPTrackUtil::safeString(errorType) + "," + MQPTrackUtil::safeString(errorCode) + "," +
         MQPTrackUtil::safeString(errorDetail) + ",-";
}
