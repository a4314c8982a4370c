// One call to make a button show the image (or background image) at a URL for a set of control
// states: each single state (highlighted, disabled, selected, normal) loads and is cancelled on its
// own, with the image view setter's placeholder, memory fast path and stale-result rules. No fade.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "image/TQWebImageManager.h"
#include "image/_TQWebImageSetter.h"
#include "platform/uikit/Button.h"

// One setter per single control state of one button and kind.
class _TQWebImageSetterDicForButton : public ns::Object {
 public:
  std::string className() const override { return "_TQWebImageSetterDicForButton"; }
  // Const lookup: it cannot add an entry to `dic_`, so asking for a state that was never loaded
  // leaves the map as it was.
  _TQWebImageSetter::Ptr setterForState(unsigned state) const;
  // Non-const counterpart that may add the missing entry. Lookup and insertion have to happen
  // under one hold of `lock_`, or two threads could each make a setter for the same state and one
  // load would escape later cancels.
  _TQWebImageSetter::Ptr lazySetterForState(unsigned state);

 private:
  // Mutable so that the const lookup can lock it as well. It guards `dic_`, since a std::map must
  // not be read while another thread inserts.
  mutable std::mutex lock_;
  // The key is one single state, not a mask: highlighted and selected are two entries, so a load
  // for one does not replace the setter of the other.
  std::map<unsigned, _TQWebImageSetter::Ptr> dic_;
};

namespace TQWebImage {

using ButtonPtr = std::shared_ptr<ui::Button>;

// The single states a mask holds, in the order highlighted, disabled, selected, normal.
std::vector<unsigned> singleStates(unsigned state);

// An empty optional means there is no URL to report for the state.
std::optional<ns::Url> TQ_imageURLForState(const ButtonPtr& button, unsigned state);
void TQ_setImageWithURL(const ButtonPtr& button, const TQWebImageURL& url, unsigned state,
                        const ui::ImagePtr& placeholder);
// Differs from the overload above only in the type of the fourth argument, which is what picks
// between placeholder and options.
void TQ_setImageWithURL(const ButtonPtr& button, const TQWebImageURL& url, unsigned state,
                        TQImageLoadOptions options);
void TQ_setImageWithURL(const ButtonPtr& button, const TQWebImageURL& url, unsigned state,
                        const ui::ImagePtr& placeholder, TQImageLoadOptions options,
                        TQImageLoadCompletion completion);
void TQ_setImageWithURL(const ButtonPtr& button, const TQWebImageURL& url, unsigned state,
                        const ui::ImagePtr& placeholder, TQImageLoadOptions options,
                        TQImageLoadProgress progress, TQImageLoadTransform transform,
                        TQImageLoadCompletion completion);
// The form with every parameter. `state` may be a mask here, while `_TQ_setImageWithURL` below
// takes one single state, so a mask has to be split as `singleStates` does before it gets there.
// With highlighted and selected set, that is two loads.
void TQ_setImageWithURL(const ButtonPtr& button, const TQWebImageURL& url, unsigned state,
                        const ui::ImagePtr& placeholder, TQImageLoadOptions options,
                        TQWebImageManager::Ptr manager, TQImageLoadProgress progress,
                        TQImageLoadTransform transform, TQImageLoadCompletion completion);
void TQ_cancelImageRequestForState(const ButtonPtr& button, unsigned state);
void _TQ_setImageWithURL(const ButtonPtr& button, const TQWebImageURL& url, unsigned singleState,
                         const ui::ImagePtr& placeholder, TQImageLoadOptions options,
                         TQWebImageManager::Ptr manager, TQImageLoadProgress progress,
                         TQImageLoadTransform transform, TQImageLoadCompletion completion);
// Takes one single state, as setters are stored per single state; a mask goes through
// `TQ_cancelImageRequestForState`.
void _TQ_cancelImageRequestForSingleState(const ButtonPtr& button, unsigned singleState);

std::optional<ns::Url> TQ_backgroundImageURLForState(const ButtonPtr& button, unsigned state);
// The background calls mirror the image calls above but form a second kind with setters of their
// own, so image and background of one state load and cancel independently.
void TQ_setBackgroundImageWithURL(const ButtonPtr& button, const TQWebImageURL& url, unsigned state,
                                  const ui::ImagePtr& placeholder);
void TQ_setBackgroundImageWithURL(const ButtonPtr& button, const TQWebImageURL& url, unsigned state,
                                  TQImageLoadOptions options);
void TQ_setBackgroundImageWithURL(const ButtonPtr& button, const TQWebImageURL& url, unsigned state,
                                  const ui::ImagePtr& placeholder, TQImageLoadOptions options,
                                  TQImageLoadCompletion completion);
void TQ_setBackgroundImageWithURL(const ButtonPtr& button, const TQWebImageURL& url, unsigned state,
                                  const ui::ImagePtr& placeholder, TQImageLoadOptions options,
                                  TQImageLoadProgress progress, TQImageLoadTransform transform,
                                  TQImageLoadCompletion completion);
void TQ_setBackgroundImageWithURL(const ButtonPtr& button, const TQWebImageURL& url, unsigned state,
                                  const ui::ImagePtr& placeholder, TQImageLoadOptions options,
                                  TQWebImageManager::Ptr manager, TQImageLoadProgress progress,
                                  TQImageLoadTransform transform, TQImageLoadCompletion completion);
void TQ_cancelBackgroundImageRequestForState(const ButtonPtr& button, unsigned state);
void _TQ_setBackgroundImageWithURL(const ButtonPtr& button, const TQWebImageURL& url,
                                   unsigned singleState, const ui::ImagePtr& placeholder,
                                   TQImageLoadOptions options, TQWebImageManager::Ptr manager,
                                   TQImageLoadProgress progress, TQImageLoadTransform transform,
                                   TQImageLoadCompletion completion);
void _TQ_cancelBackgroundImageRequestForSingleState(const ButtonPtr& button, unsigned singleState);

}  // namespace TQWebImage
