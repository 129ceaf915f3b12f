// Tests of an installed copy's layout: built into <build>/tests/installed/
// lib/orvmonitor with the language files in ../../share/orvmonitor only.

#include "../NamespaceCheck.h"
#include "InstallTests.h"
#include "TestSuites.h"

#include <MessageBox.h>

#include <QApplication>

#include <cstdio>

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
    return runTestSuites({&location, &language, &icon}, argc, argv);
}
