#include "pages/hero_history.h"

#include <algorithm>
#include <string>
#include <vector>

#include <imgui.h>
#include <imgui_internal.h>

#include "absl/strings/str_format.h"
#include "locales/catalog.h"
#include "locales/catalog_gen.h"
#include "pages/modal_frame.h"
#include "pages/stats_pieces.h"
#include "ui/flow.h"
#include "ui/fonts.h"
#include "ui/item_registry.h"
#include "ui/layout.h"
#include "ui/measured.h"
#include "ui/widgets.h"

namespace mirkle {
namespace {

constexpr char kPopup[] = "##heroHistory";
constexpr float kWidth = 420;
constexpr float kPadding = 20;
constexpr float kListMaxHeight = 360;
constexpr float kListMinHeight = 60;

// One figure of the hero: the label small and muted over the value in gold figures.
void heroHistoryChip(const std::string& label, const std::string& value) {
  const ui::Theme& th = ui::currentTheme();
  float labelW = 0, labelH = 0, valueW = 0, valueH = 0;
  {
    ui::FontScope font(ui::FontRole::Caption);
    labelW = ui::textWidth(label);
    labelH = ImGui::GetTextLineHeight();
  }
  {
    ui::FontScope font(ui::FontRole::Figure);
    valueW = ui::textWidth(value);
    valueH = ImGui::GetTextLineHeight();
  }
  constexpr float kPadX = 10, kPadY = 4, kGap = 6;
  const ImVec2 size{labelW + kGap + valueW + 2 * kPadX, std::max(labelH, valueH) + 2 * kPadY};
  const ImVec2 min = ImGui::GetCursorScreenPos();
  ImGui::Dummy(size);
  const ImVec2 max{min.x + size.x, min.y + size.y};
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->AddRectFilled(min, max, th.Surface, 8);
  dl->AddRect(min, max, th.Border, 8);
  const float mid = min.y + size.y / 2;
  {
    ui::FontScope font(ui::FontRole::Caption);
    dl->AddText({min.x + kPadX, mid - labelH / 2}, th.TextMuted, label.c_str());
  }
  ui::FontScope font(ui::FontRole::Figure);
  dl->AddText({min.x + kPadX + labelW + kGap, mid - valueH / 2}, palette::kGold.now(),
              value.c_str());
}

// The flow needs the width before the chip is drawn. The 20 is the chip's padding on both sides
// and the 6 its gap; if they drift from kPadX and kGap, chips overlap or stand unevenly.
float chipWidth(const std::string& label, const std::string& value) {
  float w = 20 + 6;
  {
    ui::FontScope font(ui::FontRole::Caption);
    w += ui::textWidth(label);
  }
  ui::FontScope font(ui::FontRole::Figure);
  return w + ui::textWidth(value);
}

// Whose matches the dialog shows, with the four figures of its chips.
struct Subject {
  HistoryKind kind = HistoryKind::Hero;
  HeroStat hero{};    // for a hero
  BoardStat board{};  // for a comp or a tribe
  const std::string& name() const { return kind == HistoryKind::Hero ? hero.name : board.name; }
};

Subject subjectOf(const StatsPageState& v) {
  Subject s{.kind = v.historyKind};
  if (s.kind == HistoryKind::Hero) {
    s.hero = statHeroByID(&*v.snapshot, v.historyKey, locales::currentLanguage());
  } else {
    s.board = statBoardByKey(&*v.snapshot, s.kind, v.historyKey, locales::currentLanguage());
  }
  return s;
}

void header(App& a, const Subject& subject, bool* close) {
  const ui::Theme& th = ui::currentTheme();
  const ImVec2 start = ImGui::GetCursorScreenPos();
  const float width = ImGui::GetContentRegionAvail().x;
  if (subject.kind == HistoryKind::Hero) {
    statHeroFace(a, 48, subject.hero);
  } else {
    statBoardFace(a, 48, subject.kind, subject.board);
  }
  ui::FontScope font(ui::FontRole::SerifDialog);
  const float h = ImGui::GetTextLineHeight();
  const float x = start.x + 48 + 12;
  const float right = start.x + width - 28 - 8;
  ui::textEllipsis({x, start.y + (48 - h) / 2}, right, subject.name(), th.Text);
  ImGui::SetCursorScreenPos({start.x + width - 28, start.y + 10});
  if (ui::iconButton("##closeHistory", ui::Icon::Close, {28, 28}, 14, 6)) *close = true;
  ui::noteItem("heroHistoryClose", ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
  ImGui::SetCursorScreenPos(start);
  ImGui::Dummy({width, 48});
}

void chips(const Subject& subject) {
  const bool hero = subject.kind == HistoryKind::Hero;
  const int games = hero ? subject.hero.games : subject.board.games;
  const double avg = hero ? subject.hero.avg : subject.board.avg;
  const int wins = hero ? subject.hero.wins : subject.board.wins;
  const int top4 = hero ? subject.hero.top4 : subject.board.top4;
  const std::vector<std::pair<std::string, std::string>> figures = {
      {msg::ColGames(), std::to_string(games)},
      {msg::ColAvgPlace(), absl::StrFormat("%.1f", avg)},
      {msg::ColWins(), std::to_string(wins)},
      {msg::ColTop4(), std::to_string(top4)},
  };
  float h = 0;
  {
    ui::FontScope font(ui::FontRole::Figure);
    h = ImGui::GetTextLineHeight() + 8;
  }
  ui::Flow flow(8, 8);
  for (const auto& [label, value] : figures) {
    flow.next({chipWidth(label, value), h});
    heroHistoryChip(label, value);
  }
}

void titleRow(int days) {
  const ui::Theme& th = ui::currentTheme();
  const std::string range = msg::RangeDays(days);
  ui::FontScope serif(ui::FontRole::SerifSmall);
  ui::Row row(ImGui::GetTextLineHeight());
  row.next(ImGui::GetTextLineHeight());
  ui::text(msg::HeroHistoryTitle(), th.Text);
  ui::FontScope font(ui::FontRole::Caption);
  row.nextRight({ui::textWidth(range), ImGui::GetTextLineHeight()});
  ui::text(range, th.TextMuted);
}

// The matches, newest first, in a scrolling area as high as they are up to 360. The height is
// known once they are laid out: the frame after a change draws at the new height.
void historyList(App& a, const std::vector<RecentMatch>& matches, float room) {
  float& height = a.statsPage.historyListHeight;
  // In a short window the list gives up height first, down to a row or so.
  const float shown =
      std::clamp(height, 1.0f, std::max(kListMinHeight, std::min(kListMaxHeight, room)));
  ImGui::BeginChild("##historyList", {0, shown}, false, ImGuiWindowFlags_NoBackground);
  {
    ui::Column column({.gap = 0});
    for (size_t i = 0; i < matches.size(); ++i) {
      if (i > 0) ui::divider();
      matchRow(a, matches[i], /*withHero=*/false, /*compact=*/true);
    }
  }
  const float content = ImGui::GetItemRectSize().y;
  ImGui::EndChild();
  ui::keepMeasured(height, content);
}

}  // namespace

void heroHistoryModal(App& a) {
  StatsPageState& v = a.statsPage;
  if (!v.snapshot) v.historyOpen = false;
  // Every frame passes here: the matches are looked up only while the dialog is open.
  Subject subject;
  std::vector<RecentMatch> matches;
  bool rowOpen = false;  // Escape closes an open board first, the dialog after
  if (v.historyOpen) {
    subject = subjectOf(v);
    matches = historyMatches(&*v.snapshot, v.historyKind, v.historyKey);
    for (const RecentMatch& m : matches) rowOpen = rowOpen || v.expandedMatch == m.start;
  }
  const ModalLook look{.width = kWidth, .padding = kPadding, .gap = 14, .escapeCloses = !rowOpen};
  modalFrame(a, kPopup, &v.historyOpen, look, [&](bool* close) {
    header(a, subject, close);
    chips(subject);
    ui::divider();
    titleRow(v.snapshot->windowDays);
    historyList(a, matches, modalRoomBelow(look));
  });
}

}  // namespace mirkle
