// The pieces of the operator's watch: history, states over passes, desktop
// notes, and the windows that show them.

#include "TestSuites.h"
#include "WatchTests.h"

#include <LanguageAPI.h>

#include <QApplication>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <clocale>
#include <cstdio>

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
    // The user's settings and state stay out of the tests.
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toLocal8Bit());
    qputenv("XDG_STATE_HOME", (home.path() + "/state").toLocal8Bit());
    QApplication application(argc, argv);
    std::setlocale(LC_ALL, "C.UTF-8");
    if (!insideTestNamespace())
        return 1;
    if (LA_Open() == 0) {
        std::fprintf(stderr, "no language file beside the test program\n");
        return 1;
    }
    PanelHistoryTest history;
    PanelWatchTest watch;
    DesktopNotifierTest notifier;
    PanelMismatchPromptTest prompt;
    PanelHistoryDialogTest historyDialog;
    MonitorProgressLineTest progress;
    WatchTextsTest texts;
    const int status =
        runTestSuites({&history, &watch, &notifier, &prompt, &historyDialog, &progress, &texts}, argc, argv);
    LA_Close();
    return status;
}
