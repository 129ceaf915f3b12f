#include "TestSuites.h"

#include "../NamespaceCheck.h"

#include <QTest>

#include <cstdio>
#include <cstring>

void prepareWindowTestEnvironment() {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qunsetenv("LC_ALL");
    qunsetenv("LC_MESSAGES");
    qputenv("LANG", "C.UTF-8");
}

bool insideTestNamespace() {
    if (insidePrivateTestNetwork())
        return true;
    std::fprintf(stderr, "run through tests/netns-run.sh: no private test network here\n");
    return false;
}

int runTestSuites(std::initializer_list<QObject*> suites, int argc, char** argv) {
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
