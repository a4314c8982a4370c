/*
 * Runs one image request at a time for a view and keeps late results of older requests off it. A
 * counter, the sentinel, is the key: it moves on whenever a request is replaced or started, and a
 * result is applied only if the value noted for its request is still current. TQWebImageSetterRun
 * first cancels the old request, then on the main thread shows a memory-cached image or the
 * placeholder, and then starts the load on the setter queue. Results come back through applyResult
 * on the main thread, where they are checked, shown and reported.
 */
#include "image/_TQWebImageSetter.h"

#include "platform/foundation/Dispatch.h"
#include "platform/uikit/Layer.h"

// Runs when the last owner lets go, so no lock is taken; a load still in progress is cancelled
// with its setter.
_TQWebImageSetter::~_TQWebImageSetter() {
  increment();
  if (operation_) operation_->cancel();
}

std::optional<ns::Url> _TQWebImageSetter::imageURL() const {
  std::lock_guard guard(lock_);
  return imageURL_;
}

// Cancelling, storing the URL and moving the sentinel happen under one lock, so no other thread
// sees the new URL with the old operation. The returned sentinel is the caller's ticket for
// setOperationWithSentinel.
std::int32_t _TQWebImageSetter::cancelWithNewURL(const std::optional<ns::Url>& url) {
  ns::OperationPtr old;
  std::int32_t sentinel;
  {
    std::lock_guard guard(lock_);
    old = std::move(operation_);
    operation_.reset();
    if (old) old->cancel();
    imageURL_ = url;
    sentinel = increment();
  }
  return sentinel;
}

// Starts the load if the ticket is still current and returns the sentinel that its results must
// match. Example: cancelWithNewURL returns 5, the operation is stored and 6 is returned; a later
// call moves the counter to 7, so results noted with 6 are stale.
std::int32_t _TQWebImageSetter::setOperationWithSentinel(
    std::int32_t sentinel, const std::optional<ns::Url>& url, TQImageLoadOptions options,
    const TQWebImageManager::Ptr& manager, TQImageLoadProgress progress,
    TQImageLoadTransform transform, TQImageLoadCompletion completion) {
  // A newer request or a cancel came while this one was queued, so nothing is loaded and the
  // completion reports it as cancelled.
  if (sentinel != sentinel_.load()) {
    if (completion) completion(nullptr, url, TQImageSourceNone, TQImageLoadStageCancelled, nullptr);
    return sentinel_.load();
  }
  TQWebImageOperation::Ptr operation;
  if (manager)
    operation = manager->requestImageWithURL(url, options, progress, transform, completion);
  // No operation means no result will ever come, so the failure is reported here as a finished
  // stage with an error.
  if (!operation && completion) {
    ns::Dictionary info;
    info.setObject(ns::LocalizedDescriptionKey, ns::Value("TQWebImageOperation create failed."));
    completion(nullptr, url, TQImageSourceNone, TQImageLoadStageFinished,
               ns::Error::errorWithDomain(TQWebImageSetterErrorDomain, -1, std::move(info)));
  }
  // Second check, now under the lock: the request was made without it, and a newer call may have
  // come in meanwhile.
  std::lock_guard guard(lock_);
  if (sentinel == sentinel_.load()) {
    if (operation_) operation_->cancel();
    operation_ = operation;
    return increment();
  }
  // Overtaken while being made: the operation is dropped, and the old ticket returned no longer
  // matches, so its results count as stale.
  if (operation) operation->cancel();
  return sentinel;
}

ns::DispatchQueuePtr _TQWebImageSetter::setterQueue() {
  static auto* queue =
      new ns::DispatchQueuePtr(ns::DispatchQueue::create("com.quillon.webimage.setter"));
  return *queue;
}

namespace {

constexpr const char* kFadeKey = "TQWebImageFade";

// Filled on the setter queue once the request is made; results wait on main until then.
struct SentinelCell {
  // Set last, after the setter and sentinel, so a reader that sees true also sees those two.
  std::atomic<bool> filled{false};
  std::atomic<std::int32_t> sentinel{0};
  std::weak_ptr<_TQWebImageSetter> setter;
};

void addFade(const std::shared_ptr<ca::Layer>& layer, TQImageLoadStage stage) {
  if (!layer) return;
  auto fade = ca::Transition::animation();
  // Progress steps fade for 0.4 seconds, the finished image for 0.2.
  fade->duration = stage == TQImageLoadStageFinished ? 0.2 : 0.4;
  fade->timingFunction.name = "easeInEaseOut";
  fade->type = "fade";
  layer->addAnimation(fade, kFadeKey);
}

// Runs on the main thread. Shows the image if the request is still current and the view alive,
// then calls the completion in either case, with a cancelled stage and no image if the request is
// stale.
void applyResult(const std::shared_ptr<SentinelCell>& cell, const TQWebImageSetterTarget& target,
                 TQImageLoadOptions options, const TQImageLoadCompletion& completion,
                 const ui::ImagePtr& image, const std::optional<ns::Url>& url, TQImageSource source,
                 TQImageLoadStage stage, const ns::ErrorPtr& error, bool showImage,
                 bool fadeBeforeHop) {
  // The sentinel of this request is written right after the request is made; a result can come
  // back sooner, so it waits its turn behind that write instead of counting as stale.
  if (!cell->filled.load()) {
    ns::dispatchMain([=] {
      applyResult(cell, target, options, completion, image, url, source, stage, error, showImage,
                  fadeBeforeHop);
    });
    return;
  }
  auto setter = cell->setter.lock();
  bool stale = setter && setter->sentinel() != cell->sentinel.load();
  auto owner = target.owner.lock();
  if (showImage && !stale && owner) {
    bool fade = (options & TQImageLoadFadeIn) && target.fadeLayer;
    // Uses the answer taken when the result arrived or asks now, as the target wishes; a target
    // without a fadeAllowed test always fades.
    if (fade)
      fade =
          target.fadeTestBeforeHop ? fadeBeforeHop : (!target.fadeAllowed || target.fadeAllowed());
    // The transition has to be on the layer before the image changes, or there is no change left
    // for it to animate.
    if (fade) addFade(target.fadeLayer(), stage);
    target.setImage(image);
  }
  if (completion) {
    if (stale) {
      completion(nullptr, url, TQImageSourceNone, TQImageLoadStageCancelled, nullptr);
    } else {
      completion(image, url, source, stage, error);
    }
  }
}

}  // namespace

void TQWebImageSetterRun(const _TQWebImageSetter::Ptr& setter, const TQWebImageSetterTarget& target,
                         const TQWebImageURL& urlArg, const ui::ImagePtr& placeholder,
                         TQImageLoadOptions options, TQWebImageManager::Ptr manager,
                         TQImageLoadProgress progress, TQImageLoadTransform transform,
                         TQImageLoadCompletion completion) {
  const std::optional<ns::Url> url = urlArg.url();
  if (!manager) manager = TQWebImageManager::sharedManager();
  // Done before anything is shown, so from here on results of the earlier request no longer match.
  std::int32_t sentinel = setter->cancelWithNewURL(url);
  // The caller waits for this block, which is why it may capture by reference, and the placeholder
  // or cached image is in place when the call returns.
  ns::dispatchSyncMain([&] {
    auto owner = target.owner.lock();
    if (!owner) return;
    if ((options & TQImageLoadFadeIn) && !(options & TQImageLoadDoNotSetImage) &&
        target.fadeLayer && (!target.fadeAllowed || target.fadeAllowed())) {
      // Stops a fade left by the previous image, so it does not blend into the one set below.
      if (auto layer = target.fadeLayer()) layer->removeAnimationForKey(kFadeKey);
    }
    // Without a URL there is nothing to load: the placeholder is set and the completion is not
    // called.
    if (!url) {
      if (!(options & TQImageLoadNoPlaceholder)) target.setImage(placeholder);
      return;
    }
    auto cache = manager->cache();
    // Only the memory cache is asked here, as this holds up the main thread. A hit shows without a
    // fade and completes before the call returns; no operation is started.
    if (cache && !(options & (TQImageLoadUseSystemURLCache | TQImageLoadSkipCacheLookup))) {
      if (auto key = manager->cacheKeyForURL(url)) {
        if (auto image = cache->getImageForKey(*key, TQImageCacheKindMemory)) {
          if (!(options & TQImageLoadDoNotSetImage)) target.setImage(image);
          if (completion)
            completion(image, url, TQImageSourceMemoryCacheFast, TQImageLoadStageFinished, nullptr);
          return;
        }
      }
    }
    if (!(options & TQImageLoadNoPlaceholder)) target.setImage(placeholder);
    std::weak_ptr<_TQWebImageSetter> weakSetter = setter;
    // Captures by value, since this block outlives the call. The setter is held weakly, so a
    // queued request does not keep it alive.
    _TQWebImageSetter::setterQueue()->async([=] {
      TQImageLoadProgress wrapped;
      if (progress) {
        wrapped = [progress](std::int64_t received, std::int64_t expected) {
          ns::dispatchMain([progress, received, expected] { progress(received, expected); });
        };
      }
      auto cell = std::make_shared<SentinelCell>();
      TQImageLoadCompletion handler =
          [cell, target, options, completion](
              const ui::ImagePtr& image, const std::optional<ns::Url>& resultURL,
              TQImageSource source, TQImageLoadStage stage, const ns::ErrorPtr& error) {
            // Cancelled stages and results without an image go to the completion but leave the
            // view as it is.
            bool show = image &&
                        (stage == TQImageLoadStageFinished || stage == TQImageLoadStageProgress) &&
                        !(options & TQImageLoadDoNotSetImage);
            bool fadeBeforeHop =
                target.fadeTestBeforeHop && (!target.fadeAllowed || target.fadeAllowed());
            ns::dispatchMain([=] {
              applyResult(cell, target, options, completion, image, resultURL, source, stage, error,
                          show, fadeBeforeHop);
            });
          };
      auto strongSetter = weakSetter.lock();
      // The setter went away while the block was queued, so the request is reported as cancelled
      // without being started.
      if (!strongSetter) {
        if (completion) {
          ns::dispatchMain([completion, url] {
            completion(nullptr, url, TQImageSourceNone, TQImageLoadStageCancelled, nullptr);
          });
        }
        return;
      }
      // The handler may be called before this returns; such results wait in applyResult until the
      // cell is filled. The transform is passed on as it is, while progress and results hop to the
      // main thread.
      std::int32_t newSentinel = strongSetter->setOperationWithSentinel(
          sentinel, url, options, manager, wrapped, transform, handler);
      cell->setter = strongSetter;
      cell->sentinel = newSentinel;
      cell->filled = true;
    });
  });
}
