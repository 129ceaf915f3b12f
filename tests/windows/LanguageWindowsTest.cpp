// The language library on Windows: its file lies beside the program and follows the user's display
// language, which Wine takes from LANG (the script runs the tests under en_US and zh_CN).

#include <LanguageAPI.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include <windows.h>

namespace {

QString programFolder() {
    wchar_t path[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    return QFileInfo(QDir::fromNativeSeparators(QString::fromWCharArray(path))).absolutePath();
}

TEST(LanguageWindowsTest, FileBesideTheProgramInTheUsersLanguage) {
    const bool english = PRIMARYLANGID(::GetUserDefaultUILanguage()) == LANG_ENGLISH;
    const QString expected = programFolder() + (english ? "/OrvMonitor.en.lng" : "/OrvMonitor.zh_CN.lng");
    EXPECT_EQ(LA_LanguageFile().toStdString(), expected.toStdString());
    ASSERT_EQ(LA_Open(), 1);
    const QString text = LA_GetString("STR_290005");
    EXPECT_NE(text, "STR_290005");
    EXPECT_EQ(text.contains("panels"), english) << text.toStdString();
    EXPECT_EQ(LA_GetString("NO_SUCH_KEY"), "NO_SUCH_KEY");
    EXPECT_EQ(LA_Close(), 1);
    EXPECT_EQ(LA_GetString("STR_290005"), "STR_290005");
}

} // namespace
