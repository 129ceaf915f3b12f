#include "TestSuites.h"

#include <QTest>

#include <cstring>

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
