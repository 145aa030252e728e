/*
 * Checks that a localized error carries two texts: a Chinese message fixed in the absl::Status,
 * and one that errText renders in whatever language is current when it is called. The key and
 * arguments travel in a payload of the status, which wrapError has to pass on. The language is
 * shared by the whole process, so the fixture saves it and puts it back.
 */
#include "locales/apperr.h"

#include <gtest/gtest.h>

#include "absl/strings/cord.h"

namespace mirkle::locales {
namespace {

class ErrText : public ::testing::Test {
 protected:
  void SetUp() override { saved_ = currentLanguage(); }
  void TearDown() override { setCurrentLanguage(saved_); }

 private:
  std::string saved_;
};

TEST_F(ErrText, LocalizedErrorLogsChineseAndShowsTheInterfaceLanguage) {
  const absl::Status err = localizedError("errRemoteStatus", {{"code", int64_t{503}}});
  EXPECT_EQ(err.message(), "远端返回 503");
  EXPECT_EQ(err.code(), absl::StatusCode::kUnknown);

  setCurrentLanguage("en");
  EXPECT_EQ(errText(err), "Remote returned 503");
  setCurrentLanguage("ja");
  EXPECT_EQ(errText(err), "サーバーが 503 を返しました");
  setCurrentLanguage("zh-Hans");
  EXPECT_EQ(errText(err), "远端返回 503");
}

TEST_F(ErrText, WrappedLocalizedErrorShowsTheLocalizedText) {
  setCurrentLanguage("en");
  const absl::Status inner = localizedError("errMatchesVersion", {{"version", int64_t{3}}},
                                            absl::StatusCode::kFailedPrecondition);
  const absl::Status once = wrapError(inner, "导入战绩");
  const absl::Status twice = wrapError(once, "读取 a.json");

  EXPECT_EQ(once.message(), "导入战绩: 不支持的战绩文件版本（3），请更新应用后重新导入");
  EXPECT_EQ(twice.message(), "读取 a.json: " + std::string(once.message()));
  EXPECT_EQ(twice.code(), absl::StatusCode::kFailedPrecondition);
  // Wrapping adds context to the message only; the text shown leaves both prefixes out. An error
  // that is not localized keeps its prefix on screen.
  EXPECT_EQ(errText(twice), "Unsupported match file version (3); update the app and import again");
}

TEST_F(ErrText, OtherErrorsShowTheirOwnText) {
  setCurrentLanguage("en");
  EXPECT_EQ(errText(absl::OkStatus()), "");
  EXPECT_EQ(errText(absl::NotFoundError("open /x: no such file")), "open /x: no such file");
  EXPECT_EQ(errText(wrapError(absl::UnavailableError("timeout"), "GET cards.json")),
            "GET cards.json: timeout");
  // An OK status stays OK, so results can be wrapped without checking them first.
  EXPECT_TRUE(wrapError(absl::OkStatus(), "ctx").ok());

  absl::Status corrupt = absl::InternalError("raw");
  // A payload that cannot be parsed falls back to the plain message.
  corrupt.SetPayload(kLocalizedErrorPayload, absl::Cord("{not json"));
  EXPECT_EQ(errText(corrupt), "raw");
}

TEST_F(ErrText, ArgumentsOfEveryKindSurviveThePayload) {
  setCurrentLanguage("en");
  // The byte \xff is not valid UTF-8 and comes out as U+FFFD instead of spoiling the payload.
  const absl::Status err = localizedError(
      "errMinionIncomplete",
      {{"name", std::string("Bad \xff name")}, {"id", std::string("BG_1")}, {"tier", int64_t{0}}});
  EXPECT_EQ(errText(err),
            "Minion Bad \uFFFD name (id=BG_1) has incomplete fields (tier=0); rejecting this data");

  const absl::Status dated =
      localizedError("dataDateValue", {{"day", absl::CivilDay(2026, 12, 15)}});
  EXPECT_EQ(dated.message(), "2026年12月15日");
  EXPECT_EQ(errText(dated), "December 15, 2026");

  auto info = localizedErrorInfo(wrapError(dated, "ctx"));
  ASSERT_TRUE(info.has_value());
  EXPECT_EQ(info->key, "dataDateValue");
  // std::get throws on the wrong alternative, so this also shows that the date came back as a
  // date, not as text.
  EXPECT_EQ(std::get<absl::CivilDay>(info->args.at("day")), absl::CivilDay(2026, 12, 15));
}

}  // namespace
}  // namespace mirkle::locales
