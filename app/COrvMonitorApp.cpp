/*
 * Opens the language file. If that fails, it warns and returns 1. Otherwise it loads the matching
 * Qt translation, runs the main window modally and returns 0. LA_Close runs on both paths.
 */
#include "COrvMonitorApp.h"

#include "COrvMonitorDlg.h"
#include "ProgramFolder.h"
#include "QtTranslation.h"

#include <LanguageAPI.h>

#include <QApplication>
#include <QMessageBox>

int COrvMonitorApp::run() {
    int exitCode = 0;
    if (LA_Open() == 0) {
        QMessageBox box(QMessageBox::Warning, QApplication::applicationName(),
                        QStringLiteral("Load Language File False!"), QMessageBox::Ok);
        box.exec();
        exitCode = 1;
    } else {
        loadQtTranslation(LA_LanguageFile());
        COrvMonitorDlg window(ProgramFolder());
        window.exec();
    }
    LA_Close();
    return exitCode;
}
