#include <gtest/gtest.h>

#include "platform/button_layout.h"
#include "platform/desktop_scale.h"

namespace mirkle::platform {
namespace {

TEST(DesktopScaleTest, FollowsWhatTheDesktopSays) {
  struct Case {
    const char* what;
    DesktopScaleHints hints;
    double want;
  };
  const Case cases[] = {
      {"nothing said", {}, 1},
      {"xrdb Xft.dpi 192", {.xftDpi = "192"}, 2},
      {"GNOME on X at 125 % text", {.xftDpi = "120", .textScalingFactor = 1.25}, 1.25},
      {"text scaling alone", {.textScalingFactor = 1.5}, 1.5},
      {"GDK_SCALE alone", {.gdkScale = "2"}, 2},
      {"KDE's pair with Xft.dpi", {.xftDpi = "192", .gdkScale = "2", .gdkDpiScale = "0.5"}, 2},
      {"GDK_DPI_SCALE on text", {.gdkDpiScale = "1.25"}, 1.25},
      {"a fractional GDK_SCALE is not GTK's", {.gdkScale = "1.5"}, 1},
      {"Xft.dpi with blanks", {.xftDpi = " 144 "}, 1.5},
      {"garbage Xft.dpi", {.xftDpi = "ninety-six", .textScalingFactor = 1.25}, 1.25},
      {"absurd Xft.dpi", {.xftDpi = "100000"}, 1},
      {"absurd text factor", {.textScalingFactor = 40}, 1},
      {"clamped above", {.xftDpi = "480", .gdkScale = "4"}, 4},
      {"clamped below", {.xftDpi = "24"}, 0.5},
      // Wayland: the output scale arrives as the pixel ratio, not again here.
      {"Wayland ignores GDK_SCALE and Xft.dpi",
       {.logicalPoints = true, .xftDpi = "192", .gdkScale = "2"},
       1},
      {"Wayland text scaling",
       {.logicalPoints = true, .gdkDpiScale = "1.2", .textScalingFactor = 1.25},
       1.5},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(desktopScale(c.hints), c.want) << c.what;
}

TEST(DesktopScaleTest, ReadsXftDpiFromTheResources) {
  EXPECT_EQ(xftDpiOf("Xft.antialias:\t1\nXft.dpi:\t192\nXft.hinting:\t1\n"), "192");
  EXPECT_EQ(xftDpiOf("Xft.dpi: 96\nXft.dpi: 120"), "120");  // the later one, as xrdb merges
  EXPECT_EQ(xftDpiOf("*dpi: 144\nXft.dpiX: 1\n"), std::nullopt);
  EXPECT_EQ(xftDpiOf(""), std::nullopt);
}

TEST(DesktopScaleTest, InterfaceSizeStepsWithinItsRange) {
  struct Case {
    int from, direction, want;
  };
  const Case cases[] = {{100, 1, 110}, {100, -1, 90},  {0, 1, 110},   {80, -1, 80},  {200, 1, 200},
                        {195, 1, 200}, {125, -1, 120}, {125, 1, 130}, {500, -1, 90}, {190, 1, 200}};
  for (const Case& c : cases) {
    EXPECT_EQ(steppedInterfaceSize(c.from, c.direction), c.want) << c.from << " " << c.direction;
  }
  EXPECT_EQ(interfaceSizeOrDefault(0), 100);
  EXPECT_EQ(interfaceSizeOrDefault(79), 100);
  EXPECT_EQ(interfaceSizeOrDefault(150), 150);
  EXPECT_FLOAT_EQ(interfaceScale(2, 110), 2.2f);
  EXPECT_FLOAT_EQ(interfaceScale(1.25, 110), 1.38f);  // 1.375, rounded to hundredths
  EXPECT_FLOAT_EQ(interfaceScale(4, 200), 4.0f);
  EXPECT_FLOAT_EQ(interfaceScale(1, 0), 1.0f);
}

TEST(ButtonLayoutTest, ReadsTheDesktopsButtonLayout) {
  using B = WindowButton;
  struct Case {
    std::optional<std::string_view> value;
    ButtonLayout want;
  };
  const ButtonLayout byDefault = {.left = {}, .right = {B::Minimize, B::Maximize, B::Close}};
  const Case cases[] = {
      {std::nullopt, byDefault},
      {"appmenu:minimize,maximize,close",
       {.left = {}, .right = {B::Minimize, B::Maximize, B::Close}}},
      {"appmenu:close", {.left = {}, .right = {B::Close}}},  // GNOME's own default
      {"close,minimize,maximize:", {.left = {B::Close, B::Minimize, B::Maximize}, .right = {}}},
      {"close:appmenu", {.left = {B::Close}, .right = {}}},
      {"icon,close", {.left = {B::Close}, .right = {}}},  // no colon: all at the left
      {" minimize , close : maximize ", {.left = {B::Minimize, B::Close}, .right = {B::Maximize}}},
      {"close:close,spacer,minimize", {.left = {B::Close}, .right = {B::Minimize}}},
      {":shade,stick,above,maximize", {.left = {}, .right = {B::Maximize}}},
      {"", byDefault},
      {":", byDefault},
      {"appmenu:", byDefault},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parseButtonLayout(c.value), c.want) << (c.value ? *c.value : "(none)");
  }
}

}  // namespace
}  // namespace mirkle::platform
