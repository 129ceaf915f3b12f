#include "../NamespaceCheck.h"
#include "AppTests.h"
#include "TestSuites.h"

#include <LanguageAPI.h>
#include <MessageBox.h>

#include <QApplication>
#include <QTest>

#include <clocale>
#include <cstdio>

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The tests choose the language through LANG; a builder's LC_ALL or
    // LC_MESSAGES (debhelper sets LC_ALL) would override it.
    qunsetenv("LC_ALL");
    qunsetenv("LC_MESSAGES");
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
    LanguageTest language;
    MainWindowTest mainWindow;
    MonitorTest monitor;
    EditorTest editor;
    TextConversionTest text;
    const int status = runTestSuites({&language, &text, &mainWindow, &monitor, &editor}, argc, argv);
    LA_Close();
    return status;
}
