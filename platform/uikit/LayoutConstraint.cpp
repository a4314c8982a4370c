/*
 * Builds constraints as plain records, without solving them here. One factory copies both sides of
 * a relation field by field; the other stores a visual format as text, unparsed.
 */
#include "platform/uikit/LayoutConstraint.h"

#include "platform/uikit/View.h"

namespace ui {

std::shared_ptr<LayoutConstraint> LayoutConstraint::constraintWithItem(const std::shared_ptr<View>& item,
                                                                       LayoutAttribute attribute,
                                                                       LayoutRelation relation,
                                                                       const std::shared_ptr<View>& toItem,
                                                                       LayoutAttribute toAttribute, double multiplier,
                                                                       double constant) {
  auto c = std::make_shared<LayoutConstraint>();
  c->firstItem = item;
  c->firstAttribute = attribute;
  c->relation = relation;
  c->secondItem = toItem;
  c->secondAttribute = toAttribute;
  c->multiplier = multiplier;
  c->constant = constant;
  return c;
}

std::vector<std::shared_ptr<LayoutConstraint>> LayoutConstraint::constraintsWithVisualFormat(
    const std::string& format, unsigned, const std::map<std::string, double>& metrics,
    const std::map<std::string, std::shared_ptr<View>>& views) {
  auto c = std::make_shared<LayoutConstraint>();
  c->visualFormat = format;
  c->metrics = metrics;
  // The map is ordered by key, so this is the view whose name sorts first, whatever the format
  // says: with "title" and "icon" it is the icon. With no views, firstItem stays unset.
  if (!views.empty()) c->firstItem = views.begin()->second;
  // One record stands for the whole format, however many views it names.
  return {c};
}

}  // namespace ui
