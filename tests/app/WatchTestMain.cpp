// The pieces of the operator's watch: history, states over passes, desktop
// notes, and the windows that show them.

#include "TestSuites.h"
#include "WatchTests.h"

#include <LanguageAPI.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>


bool useLanguage(const QByteArray& locale) {
    qputenv("LANG", locale);
    return LA_Open() != 0;
}

void addLanguageRows() {
    QTest::addColumn<QByteArray>("locale");
    QTest::addColumn<QString>("language");
    QTest::newRow("Chinese") << QByteArray("C.UTF-8") << "zh_CN";
    QTest::newRow("English") << QByteArray("en_GB.UTF-8") << "en";
}

bool buttonFitsItsText(QPushButton* button) {
    return button->fontMetrics().horizontalAdvance(button->text()) + 8 <= button->width();
}

int main(int argc, char** argv) {
    prepareWindowTestEnvironment();
    QApplication application(argc, argv);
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
