// Language files: beside the program first, then in the installed data folder.

#include "InstallTests.h"

#include <LanguageAPI.h>
#include <ProgramFolder.h>

#include <QDir>
#include <QFile>
#include <QTest>

void LanguageFolderTest::besideTheProgramThenInstalled_data() {
    QTest::addColumn<bool>("fileBesideProgram");
    QTest::addColumn<QString>("expectedFolder");
    QTest::addColumn<QString>("expectedText");
    // Two levels up from the program folder, then share/orvmonitor; cleanPath folds the .. parts
    // so the result compares as a plain string with the path LA_LanguageFile reports.
    const QString installed = QDir::cleanPath(ProgramFolder() + "/../../share/orvmonitor");
    QTest::newRow("only installed") << false << installed << QStringLiteral("序号");
    QTest::newRow("beside the program wins") << true << ProgramFolder() << QStringLiteral("beside");
}

void LanguageFolderTest::besideTheProgramThenInstalled() {
    QFETCH(bool, fileBesideProgram);
    QFETCH(QString, expectedFolder);
    QFETCH(QString, expectedText);
    const QString beside = ProgramFolder() + "/OrvMonitor.zh_CN.lng";
    // A one-key file whose text differs from the installed file's, so the looked-up text shows
    // which file was actually read.
    if (fileBesideProgram) {
        QFile file(beside);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[OrvMonitor]\nSTR_290002=beside\n");
    }
    const QString used = LA_LanguageFile();
    const int opened = LA_Open();
    const QString text = LA_GetString(QStringLiteral("STR_290002"));
    LA_Close();
    // Removed before the checks, because a failing QCOMPARE returns at once and would otherwise
    // leave the file beside the program for the next row.
    QFile::remove(beside);
    QCOMPARE(used, expectedFolder + "/OrvMonitor.zh_CN.lng");
    QCOMPARE(opened, 1);
    QCOMPARE(text, expectedText);
}
