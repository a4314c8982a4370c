// Single-value accessors of a scroll view's plain content inset, offset and size for the refresh
// controls: each setter changes one value and keeps the others.
#pragma once

#include "platform/uikit/ScrollView.h"

namespace TQExtension {

double TQ_insetT(const ui::ScrollView& s);
void setTQ_insetT(ui::ScrollView& s, double v);
double TQ_insetB(const ui::ScrollView& s);
void setTQ_insetB(ui::ScrollView& s, double v);
double TQ_insetL(const ui::ScrollView& s);
void setTQ_insetL(ui::ScrollView& s, double v);
double TQ_insetR(const ui::ScrollView& s);
void setTQ_insetR(ui::ScrollView& s, double v);

double TQ_offsetX(const ui::ScrollView& s);
void setTQ_offsetX(ui::ScrollView& s, double v);
double TQ_offsetY(const ui::ScrollView& s);
void setTQ_offsetY(ui::ScrollView& s, double v);

double TQ_contentW(const ui::ScrollView& s);
void setTQ_contentW(ui::ScrollView& s, double v);
double TQ_contentH(const ui::ScrollView& s);
void setTQ_contentH(ui::ScrollView& s, double v);

}  // namespace TQExtension
