#include "../NamespaceCheck.h"
#include "AppTests.h"

#include <LanguageAPI.h>
#include <MessageBox.h>

#include <QApplication>
#include <QTest>

#include <clocale>
#include <cstdio>
#include <cstring>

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
    // "app_tests [Class] [QtTest options]" runs one class of tests, or all.
    LanguageTest language;
    MainWindowTest mainWindow;
    MonitorTest monitor;
    EditorTest editor;
    TextConversionTest text;
    ResponsivenessTest responsiveness;
    FaultTest faults;
    LooksTest looks;
    QObject* suites[] = {&language, &text, &mainWindow, &monitor, &editor, &responsiveness, &faults, &looks};
    const char* only = nullptr;
    if (argc > 1 && argv[1][0] != '-') {
        only = argv[1];
        argv[1] = argv[0];
        ++argv;
        --argc;
    }
    int failures = 0;
    for (QObject* suite : suites) {
        if (!only || std::strcmp(suite->metaObject()->className(), only) == 0)
            failures += QTest::qExec(suite, argc, argv);
    }
    LA_Close();
    return failures == 0 ? 0 : 1;
}
