// The windows as the operator sees them, in both languages: ten rows without
// scrolling, Qt's own buttons in the chosen language, message box titles
// whole. Saves screenshots into build/screenshots to look at.

#include "AppTestSupport.h"
#include "AppTests.h"

#include <CHmiMsgDlg.h>
#include <COrvMonitorDlg.h>
#include <MessageBox.h>
#include <OrvMsgboxDlg.h>
#include <QtTranslation.h>

#include <LanguageAPI.h>

#include <QGroupBox>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTranslator>

#include <IpAddressEdit.h>

void LooksTest::cleanup() {
    // Runs after every test, failed ones included, so a language a test switched to is put back
    // before the next one.
    QVERIFY(useStartLanguage());
    QTRY_VERIFY(noWindowLeft());
}

void LooksTest::inBothLanguages_data() {
    QTest::addColumn<QByteArray>("locale");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("yesButton");
    // C.UTF-8 selects the Chinese file and en_GB.UTF-8 the English one, as the file-name check
    // confirms; the last column is Qt's own Yes button text in that language.
    QTest::newRow("Chinese") << QByteArray("C.UTF-8") << "zh_CN" << QStringLiteral("是(&Y)");
    QTest::newRow("English") << QByteArray("en_GB.UTF-8") << "en" << QStringLiteral("&Yes");
}

void LooksTest::inBothLanguages() {
    QFETCH(QByteArray, locale);
    QFETCH(QString, language);
    QFETCH(QString, yesButton);
    USE_LANGUAGE(locale);
    QVERIFY(LA_LanguageFile().endsWith(language + ".lng"));
    // Qt's translations matching the chosen language file; the pointer may be null, and is removed
    // and deleted at the end when it is not.
    QTranslator* qtTexts = loadQtTranslation(LA_LanguageFile());

    ProgramFolderFixture folder;
    std::vector<std::pair<std::string, std::string>> rows;
    for (int n = 0; n < COrvMonitorDlg::kVisibleRows; ++n)
        rows.push_back({"10.77.0." + std::to_string(60 + n), "panel " + std::to_string(n + 1)});
    folder.writeList(rows);
    {
        COrvMonitorDlg window(folder.path());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTableView* table = window.table();
        const QRect lastRow = table->visualRect(table->model()->index(COrvMonitorDlg::kVisibleRows - 1, 0));
        // visualRect is in viewport coordinates, so a bottom edge less than the viewport's height
        // means the whole last row is visible.
        QVERIFY(lastRow.bottom() < table->viewport()->height());
        QVERIFY(!table->verticalScrollBar()->isVisible());
        QVERIFY(!table->horizontalScrollBar()->isVisible());
        saveScreenshot(&window, "main-window-" + language);
    }
    {
        CHmiMsgDlg editor;
        editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        // The group's frame line runs above the IP row, not through it.
        auto* group = editor.findChild<QGroupBox*>(QString::number(CHmiMsgDlg::IdSettingsGroup));
        // The frame line is taken to sit one font height below the group's top, where its title is
        // drawn; that y must lie above the IP field's top.
        const int frameTop = group->geometry().top() + group->fontMetrics().height();
        QVERIFY(frameTop < editor.findChild<IpAddressEdit*>("1002")->geometry().top());
        saveScreenshot(&editor, "editor-" + language);
    }
    {
        OrvMsgboxDlg prompt;
        prompt.show();
        QVERIFY(QTest::qWaitForWindowExposed(&prompt));
        saveScreenshot(&prompt, "research-prompt-" + language);
    }
    {
        QMessageBox box(QMessageBox::Question, QString(), LA_GetString(QStringLiteral("STR_290006")),
                        QMessageBox::Yes | QMessageBox::No);
        MessageBox::fitTitle(box);
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        // The Yes text comes from Qt's own translations, so this checks that the translator loaded
        // above took effect.
        QCOMPARE(box.button(QMessageBox::Yes)->text(), yesButton);
        saveScreenshot(&box, "question-" + language);
    }
    {
        // A short text made a box too narrow for its title.
        QApplication::setApplicationDisplayName(QStringLiteral("OrvMonitor"));
        QMessageBox box(QMessageBox::NoIcon, QString(), LA_GetString(QStringLiteral("STR_290014")), QMessageBox::Ok);
        MessageBox::fitTitle(box);
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        QCOMPARE(box.windowTitle(), QStringLiteral("OrvMonitor"));
        // The box must be at least 150 pixels wider than the width of its title text.
        QVERIFY(box.width() >= box.fontMetrics().horizontalAdvance(box.windowTitle()) + 150);
        saveScreenshot(&box, "message-" + language);
        // Cleared again so later message boxes get their usual title.
        QApplication::setApplicationDisplayName(QString());
    }
    if (qtTexts) {
        // Removed from the application before deletion, so no deleted translator stays installed.
        QCoreApplication::removeTranslator(qtTexts);
        delete qtTexts;
    }
}

void LooksTest::editorWithTwoNetworks_data() {
    QTest::addColumn<QByteArray>("locale");
    QTest::addColumn<QString>("language");
    // Same locale-to-file pairs as inBothLanguages, without the button text.
    QTest::newRow("Chinese") << QByteArray("C.UTF-8") << "zh_CN";
    QTest::newRow("English") << QByteArray("en_GB.UTF-8") << "en";
}

// With a second network the editor offers the choice beside Search.
void LooksTest::editorWithTwoNetworks() {
#ifdef Q_OS_WIN
    QSKIP("the second network is made with ip, which a Windows program cannot run");
#endif
    QFETCH(QByteArray, locale);
    QFETCH(QString, language);
    USE_LANGUAGE(locale);
    SecondNetwork second;
    // The layout check below needs the second network to exist, so the test stops here if it could
    // not be made.
    QVERIFY(second.ready());
    CHmiMsgDlg editor;
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    auto* search = editor.findChild<QPushButton*>(QString::number(CHmiMsgDlg::IdSearch));
    // The widget with id 1023 must end left of where Search begins, so the two do not overlap.
    QVERIFY(editor.findChild<QWidget*>("1023")->geometry().right() < search->geometry().left());
    saveScreenshot(&editor, "editor-networks-" + language);
}
