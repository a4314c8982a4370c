/*
 * Loads web images into a button as its image or its background image, separately for each control
 * state. Every button carries up to two attached tables, one per kind, that map a state to the
 * setter in charge of its load. The set calls expand a state mask into single states, find or
 * create the setter for each, and hand it to TQWebImageSetterRun with a closure that puts the
 * result on the button. Cancel and URL queries use the same tables but never create them, so they
 * do nothing, or return no URL, on a button that has had no load.
 */
#include "image/UIButton+TQWebCache.h"
#include "platform/uikit/Control.h"

// Looks up without inserting, so a query leaves the table unchanged; a state with no setter yet
// gives null.
_TQWebImageSetter::Ptr _TQWebImageSetterDicForButton::setterForState(unsigned state) const {
  std::lock_guard guard(lock_);
  auto it = dic_.find(state);
  return it == dic_.end() ? nullptr : it->second;
}

// Returns the same setter for a state on each call, which lets a later load or cancel reach the
// one that ran before. Lookup and creation share one hold of the lock, so two threads asking for a
// new state get one setter, not two.
_TQWebImageSetter::Ptr _TQWebImageSetterDicForButton::lazySetterForState(unsigned state) {
  std::lock_guard guard(lock_);
  // The subscript inserts a null entry for an unknown state, and the next line fills it before the
  // lock is released.
  auto& setter = dic_[state];
  if (!setter) setter = std::make_shared<_TQWebImageSetter>();
  return setter;
}

namespace TQWebImage {

namespace {

// The two keys must stay different: with a shared key, an image load and a background load for the
// same state would use one setter, and cancelling one would hit the other.
constexpr const char* kButtonImageSetterKey = "TQWebImage.buttonImageSetters";
constexpr const char* kBackgroundSetterKey = "TQWebImage.buttonBackgroundImageSetters";

// Finds the table attached to the button under the key for its kind. Without create, the result
// may be null and callers must check it; with create, it is never null.
std::shared_ptr<_TQWebImageSetterDicForButton> setters(ui::Button& button, bool background,
                                                       bool create) {
  // One mutex serves all buttons and covers both the lookup and the attach. Otherwise two first
  // calls could each attach a table, and the setters in the replaced one would be out of reach for
  // cancel.
  static std::mutex lock;
  std::lock_guard guard(lock);
  const char* key = background ? kBackgroundSetterKey : kButtonImageSetterKey;
  auto dic = std::dynamic_pointer_cast<_TQWebImageSetterDicForButton>(button.associatedObject(key));
  if (!dic && create) {
    dic = std::make_shared<_TQWebImageSetterDicForButton>();
    button.setAssociatedObject(key, dic);
  }
  return dic;
}

// Reduces a mask to one state for reading, in the fixed order highlighted, disabled, selected,
// with normal for anything else. For example, highlighted | selected gives highlighted.
unsigned pickState(unsigned state) {
  if (state & ui::ControlStateHighlighted) return ui::ControlStateHighlighted;
  if (state & ui::ControlStateDisabled) return ui::ControlStateDisabled;
  if (state & ui::ControlStateSelected) return ui::ControlStateSelected;
  return ui::ControlStateNormal;
}

// Starts one load for exactly one state, used unchanged as the table key. With a null button it
// returns at once, and the completion is not called.
void runSingle(const ButtonPtr& button, bool background, const TQWebImageURL& url, unsigned state,
               const ui::ImagePtr& placeholder, TQImageLoadOptions options,
               TQWebImageManager::Ptr manager, TQImageLoadProgress progress,
               TQImageLoadTransform transform, TQImageLoadCompletion completion) {
  if (!button) return;
  auto setter = setters(*button, background, true)->lazySetterForState(state);
  // The closure holds the button weakly, so a pending load does not keep it alive through this
  // capture; if the button is gone when an image arrives, the image is dropped.
  std::weak_ptr<ui::Button> weak = button;
  TQWebImageSetterTarget target;
  target.owner = weak;
  target.setImage = [weak, background, state](const ui::ImagePtr& image) {
    auto b = weak.lock();
    if (!b) return;
    if (background) {
      b->setBackgroundImage(image, state);
    } else {
      b->setImage(image, state);
    }
  };
  TQWebImageSetterRun(setter, target, url, placeholder, options, std::move(manager),
                      std::move(progress), std::move(transform), std::move(completion));
}

// Runs one load per state in the mask, each with its own setter. The callbacks are copied, not
// moved, because every pass needs them; for highlighted | selected the same completion is handed
// to two loads, so it must cope with being called for both.
void runMask(const ButtonPtr& button, bool background, const TQWebImageURL& url, unsigned state,
             const ui::ImagePtr& placeholder, TQImageLoadOptions options,
             TQWebImageManager::Ptr manager, TQImageLoadProgress progress,
             TQImageLoadTransform transform, TQImageLoadCompletion completion) {
  for (unsigned single : singleStates(state)) {
    runSingle(button, background, url, single, placeholder, options, manager, progress, transform,
              completion);
  }
}

// Cancels through the setter but leaves it in the table, so the next load for this state reuses
// it.
void cancelSingle(const ButtonPtr& button, bool background, unsigned state) {
  auto dic = button ? setters(*button, background, false) : nullptr;
  if (auto setter = dic ? dic->setterForState(state) : nullptr) setter->cancel();
}

// Reads only the state chosen by pickState and does not fall back to normal: if just the normal
// state was loaded, asking for highlighted gives no URL.
std::optional<ns::Url> urlForState(const ButtonPtr& button, bool background, unsigned state) {
  auto dic = button ? setters(*button, background, false) : nullptr;
  auto setter = dic ? dic->setterForState(pickState(state)) : nullptr;
  return setter ? setter->imageURL() : std::nullopt;
}

}  // namespace

// Splits a mask into the states that are loaded or cancelled one by one: highlighted | selected
// gives two entries.
std::vector<unsigned> singleStates(unsigned state) {
  std::vector<unsigned> states;
  if (state & ui::ControlStateHighlighted) states.push_back(ui::ControlStateHighlighted);
  if (state & ui::ControlStateDisabled) states.push_back(ui::ControlStateDisabled);
  if (state & ui::ControlStateSelected) states.push_back(ui::ControlStateSelected);
  // Normal has no bit of its own, so it is chosen when the low byte is empty. Bits above that byte
  // are ignored: 0x100 alone still gives normal. A low byte with only other bits set gives an
  // empty list, and callers then do nothing.
  if ((state & 0xFF) == 0) states.push_back(ui::ControlStateNormal);
  return states;
}

std::optional<ns::Url> TQ_imageURLForState(const ButtonPtr& button, unsigned state) {
  return urlForState(button, false, state);
}
void TQ_setImageWithURL(const ButtonPtr& button, const TQWebImageURL& url, unsigned state,
                        const ui::ImagePtr& placeholder) {
  runMask(button, false, url, state, placeholder, 0, nullptr, nullptr, nullptr, nullptr);
}
void TQ_setImageWithURL(const ButtonPtr& button, const TQWebImageURL& url, unsigned state,
                        TQImageLoadOptions options) {
  runMask(button, false, url, state, nullptr, options, nullptr, nullptr, nullptr, nullptr);
}
void TQ_setImageWithURL(const ButtonPtr& button, const TQWebImageURL& url, unsigned state,
                        const ui::ImagePtr& placeholder, TQImageLoadOptions options,
                        TQImageLoadCompletion completion) {
  runMask(button, false, url, state, placeholder, options, nullptr, nullptr, nullptr,
          std::move(completion));
}
void TQ_setImageWithURL(const ButtonPtr& button, const TQWebImageURL& url, unsigned state,
                        const ui::ImagePtr& placeholder, TQImageLoadOptions options,
                        TQImageLoadProgress progress, TQImageLoadTransform transform,
                        TQImageLoadCompletion completion) {
  runMask(button, false, url, state, placeholder, options, nullptr, std::move(progress),
          std::move(transform), std::move(completion));
}
void TQ_setImageWithURL(const ButtonPtr& button, const TQWebImageURL& url, unsigned state,
                        const ui::ImagePtr& placeholder, TQImageLoadOptions options,
                        TQWebImageManager::Ptr manager, TQImageLoadProgress progress,
                        TQImageLoadTransform transform, TQImageLoadCompletion completion) {
  runMask(button, false, url, state, placeholder, options, std::move(manager), std::move(progress),
          std::move(transform), std::move(completion));
}
// Expands the mask just as the set calls do, so passing the same mask stops all the loads it
// started; a narrower mask leaves the other states running.
void TQ_cancelImageRequestForState(const ButtonPtr& button, unsigned state) {
  for (unsigned single : singleStates(state)) cancelSingle(button, false, single);
}
// Skips the mask expansion, so pass one state only. A combined value would be stored under that
// combined key, which TQ_imageURLForState and TQ_cancelImageRequestForState do not look up.
void _TQ_setImageWithURL(const ButtonPtr& button, const TQWebImageURL& url, unsigned singleState,
                         const ui::ImagePtr& placeholder, TQImageLoadOptions options,
                         TQWebImageManager::Ptr manager, TQImageLoadProgress progress,
                         TQImageLoadTransform transform, TQImageLoadCompletion completion) {
  runSingle(button, false, url, singleState, placeholder, options, std::move(manager),
            std::move(progress), std::move(transform), std::move(completion));
}
// Needs the exact value given to _TQ_setImageWithURL, since it is used directly as the key.
void _TQ_cancelImageRequestForSingleState(const ButtonPtr& button, unsigned singleState) {
  cancelSingle(button, false, singleState);
}

// Picks one state from a mask in the same order as the image query, but reads the background
// table.
std::optional<ns::Url> TQ_backgroundImageURLForState(const ButtonPtr& button, unsigned state) {
  return urlForState(button, true, state);
}
void TQ_setBackgroundImageWithURL(const ButtonPtr& button, const TQWebImageURL& url, unsigned state,
                                  const ui::ImagePtr& placeholder) {
  runMask(button, true, url, state, placeholder, 0, nullptr, nullptr, nullptr, nullptr);
}
void TQ_setBackgroundImageWithURL(const ButtonPtr& button, const TQWebImageURL& url, unsigned state,
                                  TQImageLoadOptions options) {
  runMask(button, true, url, state, nullptr, options, nullptr, nullptr, nullptr, nullptr);
}
void TQ_setBackgroundImageWithURL(const ButtonPtr& button, const TQWebImageURL& url, unsigned state,
                                  const ui::ImagePtr& placeholder, TQImageLoadOptions options,
                                  TQImageLoadCompletion completion) {
  runMask(button, true, url, state, placeholder, options, nullptr, nullptr, nullptr,
          std::move(completion));
}
void TQ_setBackgroundImageWithURL(const ButtonPtr& button, const TQWebImageURL& url, unsigned state,
                                  const ui::ImagePtr& placeholder, TQImageLoadOptions options,
                                  TQImageLoadProgress progress, TQImageLoadTransform transform,
                                  TQImageLoadCompletion completion) {
  runMask(button, true, url, state, placeholder, options, nullptr, std::move(progress),
          std::move(transform), std::move(completion));
}
void TQ_setBackgroundImageWithURL(const ButtonPtr& button, const TQWebImageURL& url, unsigned state,
                                  const ui::ImagePtr& placeholder, TQImageLoadOptions options,
                                  TQWebImageManager::Ptr manager, TQImageLoadProgress progress,
                                  TQImageLoadTransform transform,
                                  TQImageLoadCompletion completion) {
  runMask(button, true, url, state, placeholder, options, std::move(manager), std::move(progress),
          std::move(transform), std::move(completion));
}
// Touches background loads only; an image load for the same state goes on.
void TQ_cancelBackgroundImageRequestForState(const ButtonPtr& button, unsigned state) {
  for (unsigned single : singleStates(state)) cancelSingle(button, true, single);
}
// As with the image variant, the state is not split, so it must be a single one.
void _TQ_setBackgroundImageWithURL(const ButtonPtr& button, const TQWebImageURL& url,
                                   unsigned singleState, const ui::ImagePtr& placeholder,
                                   TQImageLoadOptions options, TQWebImageManager::Ptr manager,
                                   TQImageLoadProgress progress, TQImageLoadTransform transform,
                                   TQImageLoadCompletion completion) {
  runSingle(button, true, url, singleState, placeholder, options, std::move(manager),
            std::move(progress), std::move(transform), std::move(completion));
}
void _TQ_cancelBackgroundImageRequestForSingleState(const ButtonPtr& button, unsigned singleState) {
  cancelSingle(button, true, singleState);
}

}  // namespace TQWebImage
