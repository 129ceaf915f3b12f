// Tests of an installed copy's layout: built into <build>/tests/installed/
// lib/orvmonitor with the language files in ../../share/orvmonitor only.

#include "InstallTests.h"
#include "TestSuites.h"

#include <MessageBox.h>

#include <QApplication>

int main(int argc, char** argv) {
    prepareWindowTestEnvironment();
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("OrvMonitor"));
    if (!insideTestNamespace())
        return 1;
    MessageBox::setAnswering(true);
    ListFileLocationTest location;
    LanguageFolderTest language;
    ProgramIconTest icon;
    return runTestSuites({&location, &language, &icon}, argc, argv);
}
