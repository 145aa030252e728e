// The stats page's states on a headless frame: what the snapshot's shape shows and hides.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "absl/time/clock.h"
#include "app/stats_ops.h"
#include "locales/catalog.h"
#include "locales/catalog_gen.h"
#include "pages/hero_history.h"
#include "pages/stats_page.h"
#include "pages/stats_pieces.h"
#include "pages/update_dialog.h"
#include "ui/imgui_harness.h"
#include "ui/item_registry.h"

namespace mirkle {
namespace {

class StatsPageTest : public ui::testing::ImGuiHarness {
 protected:
  void SetUp() override {
    ImGuiHarness::SetUp();
    locales::setCurrentLanguage("en");
    ImGui::GetIO().DisplaySize = {1280, 800};
    ui::setItemRegistryEnabled(true);
  }
  void TearDown() override {
    ui::setItemRegistryEnabled(false);
    ImGuiHarness::TearDown();
  }

  // Matches of the last days, `perDay` a day, in the local zone's afternoons.
  static std::vector<Match> days(int count, int perDay, const std::string& account = "") {
    std::vector<Match> out;
    const absl::Time today = absl::FromCivil(absl::ToCivilDay(absl::Now(), absl::LocalTimeZone()),
                                             absl::LocalTimeZone());
    for (int d = count - 1; d >= 0; --d) {
      for (int k = 0; k < perDay; ++k) {
        Match m;
        m.start = today - absl::Hours(24 * d) + absl::Minutes(k);
        m.heroID = "HERO_" + std::to_string((d + k) % 3);
        m.place = 1 + (d + k) % 8;
        m.account = account;
        out.push_back(m);
      }
    }
    return out;
  }

  void show(App& a) {
    refreshStats(a);
    for (int i = 0; i < 3; ++i) {
      frame([&] {
        statsPage(a);
        heroHistoryModal(a);
      });
    }
  }

  static bool shown(const std::string& item) { return ui::findItem(item).has_value(); }

  // Whether the history dialog is open, asked where the views draw it.
  bool dialogOpen() {
    bool open = false;
    frame([&] { open = ImGui::IsPopupOpen("##heroHistory"); });
    return open;
  }
};

TEST_F(StatsPageTest, OnePlacedDayHasNoChart) {
  App a = newApp(Settings{});
  a.importedMatches = days(1, 3);
  show(a);
  EXPECT_TRUE(shown("header:heroTable:0"));
  EXPECT_FALSE(shown("chart:placeTrend"));
  a.importedMatches = days(2, 1);
  show(a);
  EXPECT_TRUE(shown("chart:placeTrend"));
}

TEST_F(StatsPageTest, TwoAccountsOfferTheSelect) {
  App a = newApp(Settings{});
  a.importedMatches = days(3, 1, "Solo#1");
  show(a);
  EXPECT_FALSE(shown("select:##statsAccount"));
  std::vector<Match> more = days(2, 1, "Other#2");
  for (Match& m : more) m.start += absl::Minutes(30);
  a.importedMatches.insert(a.importedMatches.end(), more.begin(), more.end());
  show(a);
  EXPECT_TRUE(shown("select:##statsAccount"));
}

TEST_F(StatsPageTest, RecentMatchesPageByTen) {
  App a = newApp(Settings{});
  const std::string next = "button:" + msg::NextPage() + "##matches";
  a.importedMatches = days(10, 1);
  show(a);
  EXPECT_FALSE(shown(next));  // ten fit on one page
  a.importedMatches = days(25, 1);
  show(a);
  ASSERT_TRUE(shown(next));
  // A stored page past the end shows the last one and is left as it was.
  a.statsPage.pos.statsMatchPage = 9;
  show(a);
  EXPECT_EQ(a.statsPage.pos.statsMatchPage, 9);
  EXPECT_TRUE(shown("match:" + a.statsPage.snapshot->matches[24].time + ":" +
                    a.statsPage.snapshot->matches[24].heroID));
  EXPECT_FALSE(shown("match:" + a.statsPage.snapshot->matches[0].time + ":" +
                     a.statsPage.snapshot->matches[0].heroID));
}

TEST_F(StatsPageTest, TheHistoryClosesWithTheSnapshot) {
  App a = newApp(Settings{});
  a.importedMatches = days(3, 2);
  a.statsPage.historyOpen = true;
  a.statsPage.historyKey = "GONE";  // not among the snapshot's heroes
  show(a);
  EXPECT_TRUE(dialogOpen());
  EXPECT_TRUE(shown("heroHistoryClose"));
  a.importedMatches.clear();
  show(a);
  EXPECT_FALSE(a.statsPage.historyOpen);
  EXPECT_FALSE(dialogOpen());
}

// The update offer that comes while a hero's history is open waits for it: each stays open
// over frames (two modals at one level would close each other on every frame), and the offer
// shows once the history has closed.
TEST_F(StatsPageTest, OneDialogAtATime) {
  App a = newApp(Settings{});
  a.importedMatches = days(3, 2);
  a.statsPage.historyOpen = true;
  a.statsPage.historyKey = "HERO_0";
  a.update.phase = UpdatePhase::UpToDate;
  a.update.dialogOpen = true;
  refreshStats(a);
  const auto popups = [&] {
    std::vector<std::string> open;
    frame([&] {
      statsPage(a);
      heroHistoryModal(a);
      updateDialog(a);
      for (const char* id : {"##heroHistory", "##update"}) {
        if (ImGui::IsPopupOpen(id)) open.push_back(id);
      }
    });
    return open;
  };
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(popups(), std::vector<std::string>{"##heroHistory"}) << "frame " << i;
  }
  EXPECT_TRUE(a.update.dialogOpen);
  a.statsPage.historyOpen = false;
  popups();
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(popups(), std::vector<std::string>{"##update"}) << "frame " << i;
  }
  EXPECT_TRUE(shown("button:" + msg::UpdateClose()));
}

// The snapshot keeps the mode as a kind; its label follows the interface language.
TEST(MatchModeLabel, InTheInterfaceLanguage) {
  locales::setCurrentLanguage("en");
  EXPECT_EQ(matchModeLabel(MatchMode::Solo), "Solo");
  EXPECT_EQ(matchModeLabel(MatchMode::Duos), "Duos");
  EXPECT_EQ(matchModeLabel(MatchMode::Friendly), "Friendly");
  locales::setCurrentLanguage("ja");
  EXPECT_EQ(matchModeLabel(MatchMode::Friendly), locales::formatMessage("ja", "modeFriendly"));
  locales::setCurrentLanguage("en");
}

}  // namespace
}  // namespace mirkle
