/*
 * Sets up a named tab widget that holds its effect unit by reference.
 */
#include "audio/gui/effect_pages.h"

#include "audio/effects.h"

namespace tavik {

EffectPages::EffectPages(EffectUnit& effects, QWidget* parent)
    : QTabWidget(parent), effects_(effects) {
  setObjectName("pcEffect");
}

void EffectPages::SyncFromModel() {}

}  // namespace tavik
