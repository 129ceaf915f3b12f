#include "AppTests.h"
#include "TestSuites.h"

#include <LanguageAPI.h>
#include <MessageBox.h>

#include <QApplication>
#include <QTest>

#include <clocale>
#include <cstdio>

int main(int argc, char** argv) {
    prepareWindowTestEnvironment();
    QApplication application(argc, argv);
    std::setlocale(LC_ALL, "C.UTF-8");
    if (!insideTestNamespace())
        return 1;
    if (LA_Open() == 0) {
        std::fprintf(stderr, "no language file beside the test program\n");
        return 1;
    }
    MessageBox::setAnswering(true);
    LanguageTest language;
    MainWindowTest mainWindow;
    MonitorTest monitor;
    EditorTest editor;
    TextConversionTest text;
    ResponsivenessTest responsiveness;
    FaultTest faults;
    LooksTest looks;
    const int status = runTestSuites(
        {&language, &text, &mainWindow, &monitor, &editor, &responsiveness, &faults, &looks}, argc, argv);
    LA_Close();
    return status;
}
