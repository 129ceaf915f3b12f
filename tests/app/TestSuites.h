#pragma once

#include <QApplication>
#include <QObject>
#include <QTimer>

#include <functional>
#include <initializer_list>

// Before the QApplication: offscreen, and the Chinese texts through LANG
// whatever LC_ALL or LC_MESSAGES the caller set (debhelper sets LC_ALL).
void prepareWindowTestEnvironment();

// After it: false, with a message, outside tests/netns-run.sh's namespace.
bool insideTestNamespace();

// "program [Class] [QtTest options]" runs one class of tests, or all; the
// program's exit status (0 when every test passed).
int runTestSuites(std::initializer_list<QObject*> suites, int argc, char** argv);

// Runs `interact` on the modal Dialog once it is open; queued before the
// click that opens it.
template <class Dialog> void whenModalOpens(std::function<void(Dialog*)> interact) {
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, interact] {
        if (auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget())) {
            timer->deleteLater();
            interact(dialog);
        }
    });
    timer->start(20);
}
