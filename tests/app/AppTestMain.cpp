#include "AppTests.h"
#include "../NamespaceCheck.h"

#include <LanguageAPI.h>
#include <MessageBox.h>

#include <QApplication>
#include <QTest>

#include <clocale>
#include <cstdio>

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("LANG", "C.UTF-8");
    QApplication application(argc, argv);
    std::setlocale(LC_ALL, "C.UTF-8");
    if (!insidePrivateTestNetwork()) {
        std::fprintf(stderr, "run through tests/netns-run.sh: no private test network here\n");
        return 1;
    }
    if (LA_Open() == 0) {
        std::fprintf(stderr, "no language file beside the test program\n");
        return 1;
    }
    MessageBox::setAnswering(true);
    int failures = 0;
    LanguageTest language;
    failures += QTest::qExec(&language, argc, argv);
    MainWindowTest mainWindow;
    failures += QTest::qExec(&mainWindow, argc, argv);
    MonitorTest monitor;
    failures += QTest::qExec(&monitor, argc, argv);
    EditorTest editor;
    failures += QTest::qExec(&editor, argc, argv);
    LA_Close();
    return failures == 0 ? 0 : 1;
}
