#include "pages/views.h"

#include <algorithm>

#include "app/menu_labels.h"
#include "pages/compendium_page.h"
#include "pages/settings_page.h"
#include "pages/shell.h"
#include "ui/animation.h"
#include "ui/fonts.h"
#include "ui/icons.h"

namespace mirkle {

Views mirkleViews() {
  Views v;
  v.root = [](App& a) { view(a); };
  v.animating = [] { return ui::animationsRunning(); };
  v.fontsBuilt = [](const std::vector<ImFont*>& built) {
    std::array<ImFont*, static_cast<size_t>(ui::FontRole::kCount)> fonts{};
    std::copy_n(built.begin(), std::min(built.size(), fonts.size()), fonts.begin());
    ui::setFonts(fonts);
  };
  v.buildTables = [] { return ui::loadIcons(); };
  v.extraText = menuLabelsText() + compendiumText() + settingsPageText();
  return v;
}

}  // namespace mirkle
