/*
 * Discards both kinds of display text and passes only error text on to the logger.
 */
#include "paylane/security/ASSDemoHelper.h"

#include "paylane/security/ASSLogger.h"

void ASSDemoHelper::presentStringOnDemo(const std::string&) {}

void ASSDemoHelper::presentStringOnDemo(const std::string&, const std::string&) {}

void ASSDemoHelper::presentErrorOnDemo(const std::string& text) {
  ASSLogger::sharedInstance()->addLogWithMessage(text);
}
