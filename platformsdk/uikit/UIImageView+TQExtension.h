// The one road by which platform screens show a remote icon: a URL text goes to the web image
// loader with the SDK-bundle placeholder; anything else shows the placeholder at once (or leaves
// the current image when there is no placeholder name).
#pragma once

#include <memory>
#include <string>

#include "platform/uikit/ImageView.h"

namespace TQExtension {

void setGameIconWithUrlStr(const std::shared_ptr<ui::ImageView>& imageView,
                           const std::string& urlStr, const std::string& placeIcon);

}  // namespace TQExtension
