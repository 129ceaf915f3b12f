/*
 * Runs the window test suites in one QApplication, returning 1 when startWindowTests fails and
 * otherwise the status from runTestSuites.
 */
#include "AppTests.h"
#include "TestSuites.h"

#include <LanguageAPI.h>
#include <MessageBox.h>

#include <QApplication>
#include <QTest>


int main(int argc, char** argv) {
    prepareWindowTestEnvironment();
    QApplication application(argc, argv);
    if (!startWindowTests())
        return 1;
    MessageBox::setAnswering(true);
    LanguageTest language;
    MainWindowTest mainWindow;
    MonitorTest monitor;
    MonitorCancelTest monitorCancel;
    EditorTest editor;
    TextConversionTest text;
    ResponsivenessTest responsiveness;
    FaultTest faults;
    LooksTest looks;
    // Suites run in this list's order, not the declaration order: text conversion runs second.
    const int status = runTestSuites(
        {&language, &text, &mainWindow, &monitor, &monitorCancel, &editor, &responsiveness, &faults, &looks}, argc, argv);
    LA_Close();
    return status;
}
