#pragma once

#include "AppTestPlatform.h"

#include <QApplication>
#include <QObject>
#include <QElapsedTimer>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <functional>
#include <initializer_list>
#include <memory>

// Before the QApplication: offscreen, settings and state in a folder of the run, no session bus, and the Chinese texts through LANG
// whatever LC_ALL or LC_MESSAGES the caller set (debhelper sets LC_ALL).
void prepareWindowTestEnvironment();

// The locale the tests start in: Chinese texts.
inline constexpr char kStartLocale[] = "C.UTF-8";

// Switches the language file to the one the locale picks (C.UTF-8: Chinese, en_GB.UTF-8: English).
bool useLanguage(const QByteArray& locale);
// Back to the start language where the process can switch (for cleanup()); false when that failed.
bool useStartLanguage();

// In a test function: switches to the locale's language or, where this process cannot show that language
// (Windows keeps the one a program started with), skips the test with the reason, which names the LANG to run
// it under.
#define USE_LANGUAGE(locale)                                                                                       \
    do {                                                                                                           \
        if (const char* unavailable = AppTestPlatform::languageUnavailable(locale))                                \
            QSKIP(unavailable);                                                                                    \
        QVERIFY(useLanguage(locale));                                                                              \
    } while (false)

// After it: false, with a message, outside tests/netns-run.sh's namespace.
bool insideTestNamespace();
// After it: the C.UTF-8 locale, the namespace checked and the language file
// open; false, with a message, when one of them fails.
bool startWindowTests();

// "program [Class] [QtTest options]" runs one class of tests, or all; the
// program's exit status (0 when every test passed). "program -classes" lists
// the classes, one a line.
int runTestSuites(std::initializer_list<QObject*> suites, int argc, char** argv);

// Runs `interact` on the first modal dialog of type Dialog once it opens and
// records that it ran (check it with QTRY_VERIFY). When the test has failed
// by then, the dialog is closed, so that its modal loop ends.
template <typename Dialog> std::shared_ptr<bool> whenModalOpens(std::function<void(Dialog*)> interact) {
    auto ran = std::make_shared<bool>(false);
    auto* timer = new QTimer;
    auto started = std::make_shared<QElapsedTimer>();
    started->start();
    QObject::connect(timer, &QTimer::timeout, [timer, interact, ran, started] {
        if (auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget())) {
            timer->deleteLater();
            QPointer<Dialog> open(dialog);
            interact(dialog);
            *ran = true;
            if (QTest::currentTestFailed() && open)
                open->reject();
        } else if (started->elapsed() > 60000) {
            timer->deleteLater();
        }
    });
    timer->start(20);
    return ran;
}
