/*
 * Tests the text helpers the console renderer builds its output from: column width, fitting to a
 * width, bar text, status line layout, button choices and answer parsing, automatic answers and
 * escaping of control characters.
 */
#include "framework/console/ConsoleText.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "framework/Types.h"

namespace framework::console {
namespace {

TEST(ConsoleText, WidthCountsWideCharactersTwice) {
    EXPECT_EQ(DisplayWidth("a.wav"), 5);
    EXPECT_EQ(DisplayWidth("曲.wav"), 6);
    EXPECT_EQ(DisplayWidth("ファイル"), 8);
    // Bytes that are not valid UTF-8 count one column each, not two.
    EXPECT_EQ(DisplayWidth("\xff\xfe"), 2);  // malformed bytes: one column each
}

TEST(ConsoleText, FittingKeepsBothEndsAndNeverSplitsACharacter) {
    EXPECT_EQ(FitToWidth("short.wav", 20), "short.wav");
    const std::string fitted = FitToWidth("a-very-long-file-name.wav", 11);
    // 11 columns hold 5 characters from the start, one column for "…" and 5 from the end: 5 + 1 +
    // 5 = 11.
    EXPECT_EQ(fitted, "a-ver…e.wav");
    EXPECT_LE(DisplayWidth(fitted), 11);
    // Wide characters take two columns, so the cut stays within 12 columns while the extension and
    // "…" are kept.
    const std::string wide = FitToWidth("日本語の長いファイル名.mp3", 12);
    EXPECT_LE(DisplayWidth(wide), 12);
    EXPECT_NE(wide.find(".mp3"), std::string::npos);
    EXPECT_NE(wide.find("…"), std::string::npos);
}

TEST(ConsoleText, ProgressBar) {
    struct Case {
        int position, min, max;
        const char* text;
    };
    const Case cases[] = {
        {0, 0, 100, "[--------------------]   0%"},
        {33, 0, 100, "[######--------------]  33%"},
        {100, 0, 100, "[####################] 100%"},
        {150, 0, 100, "[####################] 100%"},  // kept within the range
        {5, 0, 0, "[--------------------]   0%"},      // empty range
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ProgressBarText(c.position, c.min, c.max), c.text) << c.position;
    }
}

// A width of 0 leaves the line whole; with 50, only the longest label (the file name) is
// shortened. The counter and the name's end stay, joined to the bar by two spaces.
TEST(ConsoleText, StatusLineShortensTheLongestLabelToFit) {
    const std::vector<std::string> labels = {"1 / 3", "a-rather-long-file-name-here.wav"};
    const std::vector<std::string> bars = {ProgressBarText(50, 0, 100)};
    EXPECT_EQ(StatusLineText(labels, bars, 0),
              "1 / 3  a-rather-long-file-name-here.wav  [##########----------]  50%");
    const std::string line = StatusLineText(labels, bars, 50);
    EXPECT_EQ(DisplayWidth(line), 50);
    EXPECT_EQ(line.rfind("1 / 3  ", 0), 0u);
    EXPECT_NE(line.find(".wav  [####"), std::string::npos);
}

// Answers are trimmed of spaces and \r and matched without case, by letter, English word or
// Japanese label. Empty text, unknown words and letters without a button give nullopt.
TEST(ConsoleText, AnswersByLetterOrWord) {
    const auto choices = ChoicesFor(MB_YESNOCANCEL | MB_ICONQUESTION);
    EXPECT_EQ(ChoicesText(choices), "はい(Y)/いいえ(N)/キャンセル(C)");
    EXPECT_EQ(ParseAnswer("y", choices), IDYES);
    EXPECT_EQ(ParseAnswer("  YES \r", choices), IDYES);
    EXPECT_EQ(ParseAnswer("n", choices), IDNO);
    EXPECT_EQ(ParseAnswer("Cancel", choices), IDCANCEL);
    EXPECT_EQ(ParseAnswer("いいえ", choices), IDNO);
    EXPECT_EQ(ParseAnswer("", choices), std::nullopt);
    EXPECT_EQ(ParseAnswer("yep", choices), std::nullopt);
    EXPECT_EQ(ParseAnswer("r", choices), std::nullopt);
    EXPECT_EQ(ChoicesText(ChoicesFor(MB_YESNO | MB_ICONEXCLAMATION)), "はい(Y)/いいえ(N)");
    EXPECT_TRUE(ChoicesFor(MB_OK | MB_ICONEXCLAMATION).empty());
}

// Unattended answers keep existing files (No to overwrite) and go on after a failure (Yes). Stop
// answers end the work instead.
TEST(ConsoleText, UnattendedAnswersKeepTheFilesAndGoOn_StopAnswersEndTheWork) {
    struct Case {
        unsigned flags;
        int unattended;
        int stop;
    };
    const Case cases[] = {
        {MB_YESNOCANCEL | MB_ICONQUESTION, IDNO, IDCANCEL},  // overwrite?
        {MB_YESNO | MB_ICONEXCLAMATION, IDYES, IDNO},        // go on after a failure?
        {MB_OKCANCEL, IDCANCEL, IDCANCEL},
        {MB_ABORTRETRYIGNORE, IDABORT, IDABORT},
        {MB_OK | MB_ICONSTOP, IDOK, IDOK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        EXPECT_EQ(UnattendedAnswer(c.flags), c.unattended);
        EXPECT_EQ(StopAnswer(c.flags), c.stop);
    }
}

TEST(ConsoleText, ControlCharactersAreShownEscaped) {
    const std::pair<std::string, std::string> cases[] = {
        {"曲 a.wav", "曲 a.wav"},
        {"a\nb.wav", "a\\nb.wav"},
        {"\x1b[2Jx.wav", "\\e[2Jx.wav"},
        {"a\rb\tc\x01\x7f", "a\\rb\\tc\\x01\\x7f"},
        {"\xc2\x9b"
         "1m",
         "\\u009b1m"},  // C1 CSI, encoded as UTF-8
        {"\x9b"
         "1m",
         "\\x9b1m"},                      // a raw CSI byte
        {"caf\xe9.wav", "caf\\xe9.wav"},  // Latin-1, not UTF-8
        {"\xe6\x9b", "\\xe6\\x9b"},       // cut in the middle of a character
        {"\xc0\xae", "\\xc0\\xae"},       // overlong "."
        {"\xf0\x9f\x8e\xb5.mp3", "\xf0\x9f\x8e\xb5.mp3"},
    };
    for (const auto& [raw, shown] : cases) EXPECT_EQ(EscapeControls(raw), shown) << raw;
}

}  // namespace
}  // namespace framework::console
