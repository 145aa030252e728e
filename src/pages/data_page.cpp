#include "pages/data_page.h"

#include <imgui.h>

#include "locales/catalog_gen.h"
#include "pages/card_states.h"
#include "pages/records_card.h"
#include "ui/layout.h"
#include "ui/widgets.h"

namespace mirkle {

void dataPage(app& a) {
  ImGui::BeginChild("##dataScroll", {0, 0}, false, ImGuiWindowFlags_NoBackground);
  {
    ui::Column column({.maxWidth = 720,
                       .align = ui::Align::Start,
                       .padding = ui::Insets::symmetric(28, 24),
                       .gap = 20});
    smallText(msg::DataPageIntro(), ui::currentTheme().TextMuted);
    recordsCard(a);
  }
  ImGui::EndChild();
}

}  // namespace mirkle
