/*
 * Keeps the layer tree, the animations recorded on layers and the transaction state shared by the
 * whole program. A parent owns its sublayers and each sublayer links back weakly, so insertion and
 * removal update both ends. View animation groups attach to a layer and are told when its
 * animations are removed. Transactions collect completion blocks and post them to the loop at the
 * outermost commit. Only the associated objects are guarded by a lock.
 */
#include "platform/uikit/Layer.h"

#include <algorithm>

#include "platform/uikit/UiLoop.h"
#include "platform/uikit/ViewAnimation.h"

namespace ca {

Layer::Layer() = default;
Layer::~Layer() = default;

cg::Rect Layer::frame() const {
  // Bounds placed so that the anchor point is at the origin, which makes the transform act around
  // it. Size 100 x 40, a centred anchor and position 60, 30 give a local origin of -50, -20 and,
  // untransformed, a frame at 10, 10.
  cg::Rect local = cg::RectMake(-bounds_.size.width * anchor_.x, -bounds_.size.height * anchor_.y, bounds_.size.width,
                                bounds_.size.height);
  return cg::RectOffset(cg::RectApplyAffineTransform(local, transform_), position_.x, position_.y);
}

void Layer::setFrame(cg::Rect frame) {
  // Turns negative widths or heights into positive ones, so the bounds never take a negative size
  // from here.
  frame = cg::RectStandardize(frame);
  bounds_.size = frame.size;
  position_ = {frame.origin.x + frame.size.width * anchor_.x, frame.origin.y + frame.size.height * anchor_.y};
}

void Layer::addSublayer(const Ptr& layer) { insertSublayer(layer, sublayers_.size()); }

void Layer::insertSublayer(const Ptr& layer, std::size_t index) {
  if (!layer || layer.get() == this) return;
  layer->removeFromSuperlayer();
  // Clamped after the removal, which may have shortened this very list. Moving A to index 3 in [A,
  // B, C] leaves [B, C], so 3 becomes 2 and A goes last.
  index = std::min(index, sublayers_.size());
  sublayers_.insert(sublayers_.begin() + static_cast<std::ptrdiff_t>(index), layer);
  // Needs this layer to be owned by a shared_ptr; shared_from_this() throws otherwise.
  layer->superlayer_ = std::static_pointer_cast<Layer>(shared_from_this());
}

void Layer::removeFromSuperlayer() {
  Ptr parent = superlayer_.lock();
  // Cleared before the erase, which may release the last reference to this layer; no member is
  // used after it.
  superlayer_.reset();
  if (!parent) return;
  auto& subs = parent->sublayers_;
  subs.erase(std::remove_if(subs.begin(), subs.end(), [this](const Ptr& l) { return l.get() == this; }), subs.end());
}

void Layer::addAnimation(const std::shared_ptr<Animation>& animation, const std::string& key) {
  if (!animation) return;
  // A named animation replaces the one with the same key, while those with an empty key pile up
  // side by side.
  if (!key.empty()) removeAnimationForKey(key);
  animations_.emplace_back(key, animation);
}

std::shared_ptr<Animation> Layer::animationForKey(const std::string& key) const {
  for (const auto& [k, a] : animations_) {
    if (k == key) return a;
  }
  return nullptr;
}

std::vector<std::string> Layer::animationKeys() const {
  std::vector<std::string> keys;
  for (const auto& [k, a] : animations_) {
    if (!k.empty()) keys.push_back(k);
  }
  return keys;
}

void Layer::removeAnimationForKey(const std::string& key) {
  animations_.erase(std::remove_if(animations_.begin(), animations_.end(), [&](const auto& p) { return p.first == key; }),
                    animations_.end());
}

void Layer::removeAllAnimations() {
  animations_.clear();
  // Moved to a local so that the loop stays valid if a group detaches itself during
  // layerRemoved(), and the groups stay alive until it ends.
  auto groups = std::move(viewAnimations_);
  viewAnimations_.clear();
  for (const auto& g : groups) g->layerRemoved();
}

double Layer::presentationOpacity() const {
  // The latest block that changed the opacity decides.
  for (auto it = viewAnimations_.rbegin(); it != viewAnimations_.rend(); ++it)
    if (auto value = (*it)->presentationOpacity(this, opacity)) return *value;
  return opacity;
}

void Layer::attachViewAnimation(const std::shared_ptr<ui::detail::ViewAnimationGroup>& group) {
  for (const auto& g : viewAnimations_) {
    // A group is attached once per layer, so pendingLayers counts this layer only once however
    // many changes the group makes to it.
    if (g == group) return;
  }
  viewAnimations_.push_back(group);
  group->pendingLayers++;
}

// Leaves the group's pendingLayers as it is, unlike attaching.
void Layer::detachViewAnimation(const ui::detail::ViewAnimationGroup* group) {
  viewAnimations_.erase(std::remove_if(viewAnimations_.begin(), viewAnimations_.end(),
                                       [&](const auto& g) { return g.get() == group; }),
                        viewAnimations_.end());
}

namespace {
struct TransactionState {
  int depth = 0;
  bool disableActions = false;
  double duration = 0.25;
  std::vector<std::function<void()>> completions;
};
TransactionState& transaction() {
  static TransactionState t;
  return t;
}
}  // namespace

void Transaction::begin() { transaction().depth++; }

void Transaction::commit() {
  auto& t = transaction();
  if (t.depth > 0) t.depth--;
  // begin, begin, commit, commit takes the depth through 1, 2, 1, 0, and only the last step gets
  // here. The flag and duration are not saved per level: a value set in an inner transaction lasts
  // until the outermost commit.
  if (t.depth == 0) {
    auto blocks = std::move(t.completions);
    t.completions.clear();
    t.disableActions = false;
    t.duration = 0.25;
    for (auto& b : blocks) ui::loop::post(std::move(b));
  }
}

void Transaction::setDisableActions(bool disable) { transaction().disableActions = disable; }
bool Transaction::disableActions() { return transaction().disableActions; }
void Transaction::setAnimationDuration(double duration) { transaction().duration = duration; }
double Transaction::animationDuration() { return transaction().duration; }
void Transaction::setCompletionBlock(std::function<void()> block) {
  if (!block) return;
  auto& t = transaction();
  if (t.depth == 0) {
    ui::loop::post(std::move(block));  // an implicit transaction commits at the end of the turn
  } else {
    // Added to earlier blocks rather than replacing them; they are posted in the order they were
    // set.
    t.completions.push_back(std::move(block));
  }
}
int Transaction::depth() { return transaction().depth; }

void Layer::setAssociatedObject(const std::string& key, const std::shared_ptr<ns::Object>& object) {
  std::lock_guard guard(associatedLock_);
  // Storing null removes the entry.
  if (object) {
    associated_[key] = object;
  } else {
    associated_.erase(key);
  }
}

std::shared_ptr<ns::Object> Layer::associatedObject(const std::string& key) const {
  std::lock_guard guard(associatedLock_);
  auto it = associated_.find(key);
  // The shared_ptr is copied under the lock, so the object outlives a removal by another thread.
  return it == associated_.end() ? nullptr : it->second;
}

}  // namespace ca
