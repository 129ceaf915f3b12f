// The watch's texts in both language files: every key there, with the same
// placeholders, so that no .arg() is left with a %2 it cannot fill.

#include "WatchTests.h"

#include <PanelHistoryDialog.h>
#include <PanelMismatchPrompt.h>

#include <LanguageAPI.h>

#include <QPushButton>

#include <QRegularExpression>
#include <QSet>
#include <QTest>

namespace {

// Collects each distinct %1 to %9 into a set, so order and repetition do not matter: "a %2 %1 %2"
// gives {%1, %2}, and "%10" counts as %1.
QSet<QString> placeholdersOf(const QString& text) {
    QSet<QString> found;
    static const QRegularExpression placeholder(QStringLiteral("%[1-9]"));
    for (const QRegularExpressionMatch& match : placeholder.globalMatch(text))
        found.insert(match.captured());
    return found;
}

// The captions the language file gives a dialog: its title and its buttons.
template <typename Dialog> QStringList captionsOf() {
    // Built under the language that is open now, so the title and button texts come from that
    // language file.
    Dialog dialog;
    QStringList captions{dialog.windowTitle()};
    // "template" is needed because Dialog is a dependent type. Each button gives
    // "objectName=text", so a button with no text ends in '='.
    for (const QPushButton* button : dialog.template findChildren<QPushButton*>())
        captions << button->objectName() + '=' + button->text();
    return captions;
}

} // namespace

void WatchTextsTest::cleanup() {
    QVERIFY(useStartLanguage());
}

void WatchTextsTest::sameKeysAndPlaceholdersInBothLanguages() {
#ifdef Q_OS_WIN
    QSKIP("compares both languages within one process, and Windows keeps the one a program started with; the "
          "language files are the same on every platform");
#endif
    // Thirty keys, STR_290040 to STR_290069. Each one is read in English and then in Chinese, and
    // an answer equal to the key or empty counts as a missing entry.
    for (int number = 290040; number <= 290069; ++number) {
        const QString key = QStringLiteral("STR_%1").arg(number);
        QVERIFY(useLanguage("en_GB.UTF-8"));
        const QString english = LA_GetString(key);
        QVERIFY(useLanguage("C.UTF-8"));
        const QString chinese = LA_GetString(key);
        QVERIFY2(english != key && !english.isEmpty(), qPrintable(key));
        QVERIFY2(chinese != key && !chinese.isEmpty(), qPrintable(key));
        QVERIFY2(english != chinese, qPrintable(key + " is not translated"));
        // Comparing as sets lets a translation put the placeholders in another order, but not drop
        // or add one.
        QCOMPARE(placeholdersOf(chinese), placeholdersOf(english));
    }
}

void WatchTextsTest::dialogCaptionsInBothLanguages() {
#ifdef Q_OS_WIN
    QSKIP("compares both languages within one process, and Windows keeps the one a program started with; the "
          "language files are the same on every platform");
#endif
    QVERIFY(useLanguage("en_GB.UTF-8"));
    const QStringList english = captionsOf<PanelMismatchPrompt>() + captionsOf<PanelHistoryDialog>();
    QVERIFY(useLanguage("C.UTF-8"));
    const QStringList chinese = captionsOf<PanelMismatchPrompt>() + captionsOf<PanelHistoryDialog>();
    // Captions are compared by position, so both lists must be built from the same dialogs in the
    // same order.
    QCOMPARE(english.size(), chinese.size());
    for (int n = 0; n < english.size(); ++n) {
        QVERIFY2(!english[n].isEmpty() && !english[n].endsWith('='), qPrintable(english[n]));
        QVERIFY2(english[n] != chinese[n], qPrintable(english[n] + " is not translated"));
    }
}
