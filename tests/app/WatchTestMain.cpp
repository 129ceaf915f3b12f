// The pieces of the operator's watch: history, states over passes, desktop
// notes, and the windows that show them.

#include "TestSuites.h"
#include "WatchTests.h"

#include <LanguageAPI.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>

#include <algorithm>


// The locales are the ones useLanguage switches between; the language column goes into the
// screenshot's name.
void addLanguageRows() {
    QTest::addColumn<QByteArray>("locale");
    QTest::addColumn<QString>("language");
    QTest::newRow("Chinese") << QByteArray("C.UTF-8") << "zh_CN";
    QTest::newRow("English") << QByteArray("en_GB.UTF-8") << "en";
}

// Markup, entities and placeholders must stay unchanged. Each control character, line end, NUL and
// direction override becomes a space, and the ends are trimmed. For example, "Press\n4\r\n5" gives
// "Press 4  5", with \r and \n each a space, and the trailing BEL of the escape row leaves
// nothing.
void addHostileTextRows() {
    QTest::addColumn<QString>("hostile");
    QTest::addColumn<QString>("plain");
    const QChar nul(0);
    QTest::newRow("markup") << "<b>Press</b> <img src=x>" << "<b>Press</b> <img src=x>";
    QTest::newRow("entity") << "Press &amp; Oven &lt;" << "Press &amp; Oven &lt;";
    QTest::newRow("escape sequence") << "Press\x1b[2J 4\x1b]0;x\x07" << "Press [2J 4 ]0;x";
    QTest::newRow("line ends") << "Press\n4\r\n5" << "Press 4  5";
    QTest::newRow("NUL") << QString("Press") + nul + "4" << "Press 4";
    QTest::newRow("direction override") << "Press \u202E4" << "Press  4";
    QTest::newRow("placeholders") << "Press %1 %2" << "Press %1 %2";
    QTest::newRow("all at the ends") << QString("\n\x1b<i>x</i>&amp;") + nul << "<i>x</i>&amp;";
}

bool hasNoControlCharacter(const QString& text) {
    return std::none_of(text.cbegin(), text.cend(), [](QChar c) { return c.category() == QChar::Other_Control; });
}

// Counts as cut off unless the text's advance plus 8 pixels is no wider than the button.
bool buttonFitsItsText(QPushButton* button) {
    return button->fontMetrics().horizontalAdvance(button->text()) + 8 <= button->width();
}

// The environment must be set before QApplication starts, and the checks come after it. All suites
// are declared before the run so that LA_Close runs only after every one has finished.
int main(int argc, char** argv) {
    prepareWindowTestEnvironment();
    QApplication application(argc, argv);
    // Returns 1 without running any suite, because startWindowTests has already printed why.
    if (!startWindowTests())
        return 1;
    PanelHistoryTest history;
    PanelWatchTest watch;
    DesktopNotifierTest notifier;
    WatchNotesWindowTest notesWindow;
    PanelMismatchPromptTest prompt;
    PanelHistoryDialogTest historyDialog;
    MonitorProgressLineTest progress;
    WatchTextsTest texts;
    WatchWindowTest window;
    const int status =
        runTestSuites({&history, &watch, &notifier, &notesWindow, &prompt, &historyDialog, &progress, &texts, &window}, argc, argv);
    LA_Close();
    return status;
}
