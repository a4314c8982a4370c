// Single-value accessors of a view's frame for the refresh controls: each setter changes one value
// and keeps the others.
#pragma once

#include "platform/uikit/View.h"

namespace TQExtension {

double TQ_x(const ui::View& v);
void setTQ_x(ui::View& v, double x);
double TQ_y(const ui::View& v);
void setTQ_y(ui::View& v, double y);
double TQ_w(const ui::View& v);
void setTQ_w(ui::View& v, double w);
double TQ_h(const ui::View& v);
void setTQ_h(ui::View& v, double h);
cg::Size TQ_size(const ui::View& v);
void setTQ_size(ui::View& v, cg::Size size);
cg::Point TQ_origin(const ui::View& v);
void setTQ_origin(ui::View& v, cg::Point origin);

}  // namespace TQExtension
