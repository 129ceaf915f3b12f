// The prompt for a panel that answers with another machine code: each answer
// clicked, the codes shown as plain text, pictured in both languages.

#include "AppTestSupport.h"
#include "WatchTests.h"

#include <PanelMismatchPrompt.h>

#include <QLabel>
#include <QPushButton>

// Restores the starting language and waits until no window is left, so an open prompt cannot carry
// into the next test.
void PanelMismatchPromptTest::cleanup() {
    QVERIFY(useStartLanguage());
    QTRY_VERIFY(noWindowLeft());
}

// "how" is either a button's numeric object name or a key name.
void PanelMismatchPromptTest::answers_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("expected");
    QTest::newRow("search for the stored panel") << "1032" << int(PanelMismatchPrompt::SearchForStoredPanel);
    QTest::newRow("monitor the panel that answered") << "1033" << int(PanelMismatchPrompt::MonitorAnsweringPanel);
    QTest::newRow("cancel") << "2" << int(PanelMismatchPrompt::Cancel);
    QTest::newRow("Esc") << "Esc" << int(PanelMismatchPrompt::Cancel);
    // Enter goes to the focused widget and must give SearchForStoredPanel, so focus starts on that
    // answer.
    QTest::newRow("Enter takes the safe answer") << "Enter" << int(PanelMismatchPrompt::SearchForStoredPanel);
}

void PanelMismatchPromptTest::answers() {
    QFETCH(QString, how);
    QFETCH(int, expected);
    PanelMismatchPrompt prompt;
    prompt.setPanels("10.0.0.3", "MC-STORED", "MC-OTHER");
    // exec blocks, so the action runs once the prompt is open as a modal. "ran" tells whether it
    // ran at all.
    auto ran = whenModalOpens<PanelMismatchPrompt>([how](PanelMismatchPrompt* open) {
        if (how == "Esc")
            QTest::keyClick(open, Qt::Key_Escape);
        else if (how == "Enter")
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        else
            QTest::mouseClick(open->findChild<QPushButton*>(how), Qt::LeftButton);
    });
    const int result = prompt.exec();
    QVERIFY(*ran);
    QCOMPARE(result, expected);
    // The exec result and answer() must agree.
    QCOMPARE(int(prompt.answer()), expected);
}

void PanelMismatchPromptTest::namesBothMachineCodesAsPlainText() {
    USE_LANGUAGE("en_GB.UTF-8");
    PanelMismatchPrompt prompt;
    // The second code holds control characters and a line break, which must each become one space.
    // The markup in both codes must show as literal text.
    prompt.setPanels("10.0.0.3", "<b>MC-1</b>", "MC-2\x1b]0;x\x07\n<img src=x>");
    auto* text = prompt.findChild<QLabel*>(QString::number(PanelMismatchPrompt::IdText));
    QCOMPARE(text->textFormat(), Qt::PlainText);
    // The answering code comes first, the stored code second.
    QCOMPARE(text->text(), "The panel at 10.0.0.3 answers with machine code MC-2 ]0;x  <img src=x>, but this row "
                           "belongs to machine code <b>MC-1</b>. Nothing has been stored, downloaded or started.");
}

void PanelMismatchPromptTest::hostileMachineCodesStayPlain_data() {
    // Rows of a hostile text and its expected plain form.
    addHostileTextRows();
}

void PanelMismatchPromptTest::hostileMachineCodesStayPlain() {
    QFETCH(QString, hostile);
    QFETCH(QString, plain);
    USE_LANGUAGE("en_GB.UTF-8");
    PanelMismatchPrompt prompt;
    prompt.setPanels("10.0.0.3", hostile, hostile);
    auto* text = prompt.findChild<QLabel*>(QString::number(PanelMismatchPrompt::IdText));
    QCOMPARE(text->textFormat(), Qt::PlainText);
    QCOMPARE(text->text(), "The panel at 10.0.0.3 answers with machine code " + plain + ", but this row belongs to "
                           "machine code " + plain + ". Nothing has been stored, downloaded or started.");
    // A check on the shown text itself, beyond the exact comparison.
    QVERIFY(hasNoControlCharacter(text->text()));
}

void PanelMismatchPromptTest::inBothLanguages_data() {
    // Rows of a locale and its language name, used in messages and the screenshot name.
    addLanguageRows();
}

void PanelMismatchPromptTest::inBothLanguages() {
    QFETCH(QByteArray, locale);
    QFETCH(QString, language);
    USE_LANGUAGE(locale);
    PanelMismatchPrompt prompt;
    prompt.setPanels("10.77.0.31", "HMI-7A21-0042", "HMI-7A21-0107");
    prompt.show();
    QVERIFY(QTest::qWaitForWindowExposed(&prompt));
    // Each of the three buttons must fit its text in every language.
    for (int id :
         {PanelMismatchPrompt::IdSearchStored, PanelMismatchPrompt::IdMonitorAnswering, PanelMismatchPrompt::IdCancel})
        QVERIFY2(buttonFitsItsText(prompt.findChild<QPushButton*>(QString::number(id))), qPrintable(language));
    auto* text = prompt.findChild<QLabel*>(QString::number(PanelMismatchPrompt::IdText));
    // The label's height must hold its text wrapped at the current width, so nothing is clipped.
    QVERIFY(text->heightForWidth(text->width()) <= text->height());
    QVERIFY(!prompt.windowTitle().isEmpty());
    // One screenshot per language.
    saveScreenshot(&prompt, "mismatch-prompt-" + language);
}
