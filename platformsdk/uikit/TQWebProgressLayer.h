// The thin orange line over a web page: it creeps forward while a load runs and jumps to full
// length when the load ends. A layer serves one load.
#pragma once

#include <memory>

#include "platform/foundation/Timer.h"
#include "platform/graphics/Geometry.h"
#include "platform/uikit/Layer.h"

class TQWebProgressLayer : public ca::ShapeLayer {
 public:
  static std::shared_ptr<TQWebProgressLayer> layerWithFrame(cg::Rect frame);
  ~TQWebProgressLayer() override;
  std::string className() const override { return "TQWebProgressLayer"; }

  void startLoad();
  // Full line at once; the layer hides and leaves its superlayer 0.25 s later.
  void finishedLoad();
  void closeTimer();
  // One tick: +plusWidth to the stroke end, ten times slower past 80 %, pausing at 97 %.
  void pathChanged(const ns::TimerPtr& timer);

  const ns::TimerPtr& timer() const { return timer_; }
  double plusWidth() const { return plusWidth_; }

 private:
  void initialize();

  ns::TimerPtr timer_;
  double plusWidth_ = 0.01;
};
