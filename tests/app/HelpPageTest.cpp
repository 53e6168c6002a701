// The help page, as the build tree puts it beside the program (and beside these tests).
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "platform/Paths.h"

namespace {

std::string HelpPage() {
    std::ifstream in(platform::JoinPath(platform::ExecutableFolder(), "help.html"),
                     std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Whether the UTF-8 text has a non-ASCII character ending just before `at`.
bool WideBefore(const std::string& text, std::size_t at) {
    return at > 0 && (static_cast<unsigned char>(text[at - 1]) & 0x80) != 0;
}

TEST(HelpPage, NoLineBreakInsideJapaneseText) {
    // A browser shows a line break between two Japanese characters as a stray blank.
    const std::string page = HelpPage();
    ASSERT_FALSE(page.empty());
    std::size_t line = 1;
    for (std::size_t i = 0; i < page.size(); ++i) {
        if (page[i] != '\n') continue;
        ++line;
        const bool wideAfter =
            i + 1 < page.size() && (static_cast<unsigned char>(page[i + 1]) & 0x80) != 0;
        EXPECT_FALSE(WideBefore(page, i) && wideAfter) << "line " << line - 1;
    }
}

TEST(HelpPage, TellsWhatTheProgramDoes) {
    const std::string page = HelpPage();
    for (const char* fact : {
             "キーがなくても初期値の 300 ミリ秒は待ちます",  // SLEEP and WAIT always apply
             "~/.config/tovanek/main.ini",
             "<td>はい</td>",
             "<td>いいえ</td>",
             "<td>キャンセル</td>",
             "次のファイルに進みますか？",
             "Alt+H",
             "Alt+V",
             "端末で使うとき",
             "フォルダ名の欄が空のときは、元のファイルと同じフォルダに作ります",
         }) {
        EXPECT_NE(page.find(fact), std::string::npos) << fact;
    }
}

}  // namespace
