// The per-view record of a URL setter: the URL and operation of the view's latest request and a
// 32-bit sentinel that moves on at every new request and every cancel, so results of earlier
// requests are told apart and reported as cancelled. Also the serial queue on which setters make
// their requests. Not tied to one view class: image views, buttons, layers and annotation views use
// it.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

#include "image/TQWebImageManager.h"
#include "image/TQWebImageOperation.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Url.h"

inline constexpr const char* TQWebImageSetterErrorDomain = "com.quillon.webimage";

// What setters accept as a URL: a URL, a text (no URL when it does not parse), or nothing.
class TQWebImageURL {
 public:
  TQWebImageURL() = default;
  TQWebImageURL(std::nullptr_t) {}
  TQWebImageURL(const ns::Url& url) : url_(url) {}
  TQWebImageURL(const std::optional<ns::Url>& url) : url_(url) {}
  TQWebImageURL(const std::string& text) : url_(ns::Url::URLWithString(text)) {}
  TQWebImageURL(const char* text) : url_(text ? ns::Url::URLWithString(text) : std::nullopt) {}
  const std::optional<ns::Url>& url() const { return url_; }

 private:
  std::optional<ns::Url> url_;
};

class _TQWebImageSetter : public ns::Object {
 public:
  using Ptr = std::shared_ptr<_TQWebImageSetter>;
  _TQWebImageSetter() = default;
  ~_TQWebImageSetter() override;
  std::string className() const override { return "_TQWebImageSetter"; }

  std::optional<ns::Url> imageURL() const;
  std::int32_t sentinel() const { return sentinel_.load(); }

  // Cancels the current request, remembers `url` and moves the sentinel on; the new sentinel.
  std::int32_t cancelWithNewURL(const std::optional<ns::Url>& url);
  void cancel() { cancelWithNewURL(std::nullopt); }
  // Asks the manager for an operation unless a newer request came meanwhile; the sentinel the
  // caller should remember from now on.
  std::int32_t setOperationWithSentinel(std::int32_t sentinel, const std::optional<ns::Url>& url,
                                        TQImageLoadOptions options,
                                        const TQWebImageManager::Ptr& manager,
                                        TQImageLoadProgress progress,
                                        TQImageLoadTransform transform,
                                        TQImageLoadCompletion completion);

  static ns::DispatchQueuePtr setterQueue();

 private:
  std::int32_t increment() { return std::int32_t(std::uint32_t(sentinel_.fetch_add(1)) + 1u); }

  mutable std::mutex lock_;
  std::optional<ns::Url> imageURL_;
  ns::OperationPtr operation_;
  std::atomic<std::int32_t> sentinel_{0};
};

namespace ca {
class Layer;
}

// Where a setter puts its images, and how it fades them; shared by every view kind.
struct TQWebImageSetterTarget {
  // The view or layer; held weakly by everything that runs later.
  std::weak_ptr<void> owner;
  // Shows an image (or none) on the owner; main thread only, owner alive.
  std::function<void(const ui::ImagePtr& image)> setImage;
  // The layer that carries the fade; empty: no fade at all (buttons).
  std::function<std::shared_ptr<ca::Layer>()> fadeLayer;
  // Whether the fade applies (the highlight test); empty: always. Thread-safe.
  std::function<bool()> fadeAllowed;
  // When the test of the result's fade is read: before the hop to main, or on main.
  bool fadeTestBeforeHop = false;
};

// The common setter algorithm: cancels the setter's request, shows the memory-level hit or the
// placeholder on the main thread (the caller waits for that part), then requests the image on the
// setter queue and applies results on the main queue while the sentinel is unchanged.
void TQWebImageSetterRun(const _TQWebImageSetter::Ptr& setter, const TQWebImageSetterTarget& target,
                         const TQWebImageURL& url, const ui::ImagePtr& placeholder,
                         TQImageLoadOptions options, TQWebImageManager::Ptr manager,
                         TQImageLoadProgress progress, TQImageLoadTransform transform,
                         TQImageLoadCompletion completion);
