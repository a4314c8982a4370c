// Internal bookkeeping of block-based view animations: which layers a block changed and the one
// completion they share. Used by View's animation functions and by layers; not public API.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "platform/uikit/UiLoop.h"

namespace ca {
class Layer;
}

namespace ui::detail {

struct ViewAnimationGroup : std::enable_shared_from_this<ViewAnimationGroup> {
  std::function<void(bool)> completion;
  int pendingLayers = 0;
  bool finished = true;
  bool done = false;
  loop::Pending timer;
  // Held until the completion is due: the block counts as a transition under way.
  loop::TransitionMark running;
  std::vector<std::weak_ptr<ca::Layer>> layers;
  // When the block ran, and its timing: what the player sees in between is interpolated.
  double begins = 0, delay = 0, duration = 0;
  // The opacity each layer had before the block changed it.
  std::vector<std::pair<const ca::Layer*, double>> opacityFrom;

  // The opacity the layer shows now, between its old value and `model`; nullopt when this block
  // did not change it.
  std::optional<double> presentationOpacity(const ca::Layer* layer, double model) const;

  // A layer dropped its animations before the end: the completion runs (in a later turn) with NO
  // once no layer is left.
  void layerRemoved();
  // The clock reached delay + duration.
  void timeUp();

 private:
  void finish(bool post);
};

// Called by animatable property setters: inside an animation block the view's layer joins it.
void noteAnimatableChange(const std::shared_ptr<ca::Layer>& layer);
// The same for an opacity change, keeping the value it changes from.
void noteOpacityChange(const std::shared_ptr<ca::Layer>& layer, double from);

}  // namespace ui::detail
