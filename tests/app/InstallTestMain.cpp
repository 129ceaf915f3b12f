// Tests of an installed copy's layout: built into <build>/tests/installed/
// lib/orvmonitor with the language files in ../../share/orvmonitor only.
// "app_install_tests [Class]" runs one class, or all.

#include "../NamespaceCheck.h"
#include "InstallTests.h"

#include <MessageBox.h>

#include <QApplication>
#include <QTest>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The Chinese texts, whatever the builder's locale.
    qunsetenv("LC_ALL");
    qunsetenv("LC_MESSAGES");
    qputenv("LANG", "C.UTF-8");
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("OrvMonitor"));
    if (!insidePrivateTestNetwork()) {
        std::fprintf(stderr, "run through tests/netns-run.sh: no private test network here\n");
        return 1;
    }
    MessageBox::setAnswering(true);
    ListFileLocationTest location;
    LanguageFolderTest language;
    ProgramIconTest icon;
    QObject* suites[] = {&location, &language, &icon};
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
    return failures == 0 ? 0 : 1;
}
