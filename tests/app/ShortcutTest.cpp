// The shortcut that the settings name (SHORTCUT): made under that name in the folder
// given, or refused with the message when the name is no plain file name. The link is
// written beside the test program first, so the names differ from those of the shell
// actions' tests, which write there too.
#include "platform/Files.h"
#include "platform/Shell.h"
#include "tests/app/AppFixture.h"

using namespace testing_support;

namespace {

using ShortcutTest = AppTest;

TEST_F(ShortcutTest, MadeUnderAPlainNameOnlyJapaneseIncluded) {
    const std::string ext = platform::ExtensionPart(app::kDefaultShortcutName);
    const char sep = platform::HostSyntax().separator;
    const std::string folder = In("desktop");
    ASSERT_TRUE(platform::CreateFolderTree(folder));
    struct Case {
        std::string name;
        bool made;
    } cases[] = {
        // ソ ends in the byte of a backslash on Windows: still one name.
        {"ソフト" + ext, true},
        {"Tovanek app test" + ext, true},
        {std::string("sub") + sep + "x" + ext, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        app::ResetUnitState();
        renderer.ClearCalls();
        WriteIni("SHORTCUT=" + c.name + "\n");
        app::TFmMain* form = Start();
        ASSERT_EQ(app::ShortcutFileName, c.name);
        form->CreateShortcut(folder);
        EXPECT_EQ(platform::FileOrFolderExists(platform::JoinPath(folder, c.name)), c.made);
        if (c.made) {
            EXPECT_TRUE(renderer.Calls().empty());
        } else {
            ASSERT_EQ(renderer.Calls().size(), 1u);
            EXPECT_EQ(renderer.Calls()[0].text, "ショートカットの作成に失敗しました。");
        }
        // Nothing is left beside the program.
        EXPECT_FALSE(
            platform::FileOrFolderExists(platform::JoinPath(platform::ExecutableFolder(), c.name)));
        app.DestroyForm(form);
        QuitRequested();
    }
}

}  // namespace
