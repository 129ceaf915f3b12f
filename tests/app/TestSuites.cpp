/*
 * Shared start-up for the window test programs. prepareWindowTestEnvironment runs before
 * QApplication, and startWindowTests runs after it. The language file is opened again whenever
 * LANG changes. runTestSuites runs one named test class or all of them.
 */
#include "TestSuites.h"

#include "../link/TestPlatform.h"
#include "AppTestPlatform.h"

#include <LanguageAPI.h>

#include <QTemporaryDir>
#include <QTest>

#include <clocale>
#include <cstdio>
#include <cstring>

void prepareWindowTestEnvironment() {
    // The user's settings, state and desktop stay out of the tests.
    static QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toLocal8Bit());
    qputenv("XDG_STATE_HOME", (home.path() + "/state").toLocal8Bit());
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // LC_ALL and LC_MESSAGES would override LANG, so they are removed before LANG picks the
    // language.
    qunsetenv("LC_ALL");
    qunsetenv("LC_MESSAGES");
    qputenv("LANG", kStartLocale);
}

bool insideTestNamespace() {
    if (TestPlatform::insidePrivateTestNetwork())
        return true;
    std::fprintf(stderr, "run through tests/netns-run.sh: no private test network here\n");
    return false;
}

bool startWindowTests() {
    std::setlocale(LC_ALL, "C.UTF-8");
    if (!insideTestNamespace())
        return false;
    if (LA_Open() != 0)
        return true;
    std::fprintf(stderr, "no language file beside the test program\n");
    return false;
}

bool useLanguage(const QByteArray& locale) {
    qputenv("LANG", locale);
    return LA_Open() != 0;
}

bool useStartLanguage() {
    // Where the start language cannot be shown, nothing is switched and the result is true.
    return AppTestPlatform::languageUnavailable(kStartLocale) || useLanguage(kStartLocale);
}

int runTestSuites(std::initializer_list<QObject*> suites, int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "-classes") == 0) {
        for (QObject* suite : suites)
            std::printf("%s\n", suite->metaObject()->className());
        return 0;
    }
    const char* only = nullptr;
    // A first argument not starting with '-' names a class. The program name is moved into its
    // slot and argv starts one later, so QtTest sees only its own options: "prog PanelWatchTest
    // -v2" runs PanelWatchTest with "prog -v2".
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
    // The sum becomes 1, so a count such as 256 cannot wrap to a passing exit status.
    return failures == 0 ? 0 : 1;
}
