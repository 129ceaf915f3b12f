/*
 * Creates the Qt application, names it, and exits with the result of COrvMonitorApp().run().
 */
#include "COrvMonitorApp.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("OrvMonitor"));
    return COrvMonitorApp().run();
}
