// Start-up without a language file: only the message, no window, no files.
// Built into a folder of its own, away from the language files.

#include <COrvMonitorApp.h>
#include <COrvMonitorDlg.h>
#include <ProgramFolder.h>

#include <LanguageAPI.h>

#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

class NoLanguageTest : public QObject {
    Q_OBJECT
private slots:
    // Removes Version.INI and runs the app, expecting exit code 1, the fixed English message
    // clicked away by the poll, no main window at any poll, no INI or list file written, and
    // string lookups that return their own keys.
    void showsOnlyTheMessage() {
        QFile::remove(ProgramFolder() + "/Version.INI");
        QString text;
        bool windowSeen = false;
        QTimer poll;
        // run() blocks, so this 20 ms timer runs inside the app's own event loop: it notes any
        // main window it sees and clicks OK on the modal box.
        connect(&poll, &QTimer::timeout, [&] {
            for (QWidget* widget : QApplication::topLevelWidgets())
                windowSeen = windowSeen || qobject_cast<COrvMonitorDlg*>(widget);
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                text = box->text();
                box->button(QMessageBox::Ok)->click();
            }
        });
        poll.start(20);
        QCOMPARE(COrvMonitorApp().run(), 1);
        QCOMPARE(text, QStringLiteral("Load Language File False!"));
        QVERIFY(!windowSeen);
        QVERIFY(!QFile::exists(ProgramFolder() + "/Version.INI"));
        QVERIFY(!QFile::exists(ProgramFolder() + "/HMIInfo.xml"));
        QCOMPARE(LA_GetString(QStringLiteral("STR_290002")), QStringLiteral("STR_290002"));
    }
};

QTEST_MAIN(NoLanguageTest)
#include "NoLanguageTest.moc"
