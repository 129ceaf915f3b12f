// The HMI editor and the Add, Edit and Delete commands.

#include "AppTestSupport.h"
#include "AppTests.h"
#include "TestSuites.h"

#include <CHmiMsgDlg.h>
#include <COrvMonitorDlg.h>
#include <IpAddressEdit.h>
#include <PanelListModel.h>
#include <MessageBox.h>
#include <OrvMsgboxDlg.h>
#include <RemoteView.h>
#include <StatusPoller.h>
#include <WindowHandover.h>

#include <LanguageAPI.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>
#include <variant>

namespace {

// Runs `interact` on the editor once it is open and modal.
std::shared_ptr<bool> whenEditorOpens(std::function<void(CHmiMsgDlg*)> interact) {
    // The flag is the one whenModalOpens returns; endToEnd reads such a flag to prove that its
    // prompt appeared.
    return whenModalOpens<CHmiMsgDlg>(std::move(interact));
}

void searchAndWait(CHmiMsgDlg& editor) {
    // The search must be running right after the click, and it may take up to 30 s to end.
    QTest::mouseClick(buttonOf(&editor, CHmiMsgDlg::IdSearch), Qt::LeftButton);
    QVERIFY(editor.searchRunning());
    QTRY_VERIFY_WITH_TIMEOUT(!editor.searchRunning(), 30000);
}

void startPanels(ProgramFolderFixture& folder, int first, int count) {
    for (int n = first; n < first + count; ++n) {
        PanelConfig config;
        config.address = panelAddress(n);
        config.hostName = "P" + std::to_string(n);
        config.identity = "MC" + std::to_string(n) + " md5" + std::to_string(n) + " a b";
        folder.startPanel(config);
    }
}

} // namespace

void EditorTest::init() {
    // Clears the record of shown message keys, so each shownKeys check sees only its own test's
    // messages.
    MessageBox::clearShown();
}

void EditorTest::cleanup() {
    // Polls until noWindowLeft holds, which also rejects modal dialogs that a failed test left
    // open.
    QTRY_VERIFY(noWindowLeft());
}

void EditorTest::openingShowsThePresets() {
    CHmiMsgDlg editor;
    editor.show();
    // Fields are found by object name, the numeric control id.
    auto* ip = editor.findChild<IpAddressEdit*>("1002");
    QCOMPARE(ip->text(), QStringLiteral("192.168.1.1"));
    QVERIFY(editor.findChild<QLineEdit*>("1004")->text().isEmpty());
    // Add All stays disabled until a search has found panels.
    QVERIFY(!buttonOf(&editor, CHmiMsgDlg::IdAddAll)->isEnabled());
    QCOMPARE(editor.findChild<QLabel*>("1009")->text(), QStringLiteral("HMI列表"));
    saveScreenshot(&editor, QStringLiteral("editor"));

    CHmiMsgDlg word;
    // An address that is not four parts, such as "10.1", shows as 255.255.255.255.
    word.setPanel(HMIInfo{"10.1", "", "", ""});
    word.show();
    QCOMPARE(word.findChild<IpAddressEdit*>("1002")->text(), QStringLiteral("255.255.255.255"));
}

void EditorTest::remarkLimit() {
    CHmiMsgDlg typed;
    typed.show();
    auto* remarks = typed.findChild<QLineEdit*>("1004");
    // Typing 21 characters keeps 20, because typed remarks are capped at 20.
    QTest::keyClicks(remarks, QString(21, 'r'));
    QCOMPARE(remarks->text(), QString(20, 'r'));

    CHmiMsgDlg preset;
    // A 25-character preset is shown whole, but typing at its end adds nothing, while Backspace
    // still removes a character.
    preset.setPanel(HMIInfo{"192.168.1.1", "", "", std::string(25, 'p')});
    preset.show();
    remarks = preset.findChild<QLineEdit*>("1004");
    QCOMPARE(remarks->text(), QString(25, 'p'));
    QTest::keyClick(remarks, Qt::Key_End);
    QTest::keyClicks(remarks, QStringLiteral("x"));
    QCOMPARE(remarks->text(), QString(25, 'p'));
    QTest::keyClick(remarks, Qt::Key_Backspace);
    QCOMPARE(remarks->text(), QString(24, 'p'));
}

void EditorTest::ipFieldsTyping() {
    CHmiMsgDlg editor;
    editor.show();
    auto* ip = editor.findChild<IpAddressEdit*>("1002");
    for (int i = 0; i < 4; ++i)
        ip->field(i)->clear();
    ip->field(0)->setFocus();
    // Keys go to each field directly; the untouched fourth field reads as 0 in the text.
    QTest::keyClicks(ip->field(0), QStringLiteral("10"));
    QTest::keyClick(ip->field(0), '.');
    QTest::keyClicks(ip->field(1), QStringLiteral("200"));
    QTest::keyClicks(ip->field(2), QStringLiteral("7"));
    QCOMPARE(ip->text(), QStringLiteral("10.200.7.0"));
}

void EditorTest::searchListsPanelsAndPicksOne() {
    ProgramFolderFixture folder;
    startPanels(folder, 0, 3);
    // Panels 0 to 2 and panel 10 answer at .30 to .32 and .40. The results show address(host) in
    // address order.
    startPanels(folder, 10, 1);
    CHmiMsgDlg editor;
    editor.show();
    searchAndWait(editor);
    auto* results = editor.findChild<QListWidget*>("1005");
    QStringList lines;
    for (int i = 0; i < results->count(); ++i)
        lines << results->item(i)->text();
    QCOMPARE(lines, (QStringList{"10.77.0.30(P0)", "10.77.0.31(P1)", "10.77.0.32(P2)", "10.77.0.40(P10)"}));
    QCOMPARE(editor.findChild<QLabel*>("1009")->text(), LA_GetString("STR_290012"));
    QCOMPARE(editor.findChild<QProgressBar*>("1013")->value(), 100);
    QVERIFY(buttonOf(&editor, CHmiMsgDlg::IdAddAll)->isEnabled());

    saveScreenshot(&editor, QStringLiteral("editor-search"));
    // Picking a result copies its address into the IP field.
    results->setCurrentRow(3);
    QCOMPARE(editor.findChild<IpAddressEdit*>("1002")->text(), QStringLiteral("10.77.0.40"));

    // Add All accepts the dialog, and chosen() holds every found panel as a vector of ScanHmi.
    QTest::mouseClick(buttonOf(&editor, CHmiMsgDlg::IdAddAll), Qt::LeftButton);
    QCOMPARE(editor.result(), int(QDialog::Accepted));
    const auto chosen = editor.chosen();
    QVERIFY(std::holds_alternative<std::vector<ScanHmi>>(chosen));
    QCOMPARE(std::get<std::vector<ScanHmi>>(chosen).size(), size_t(4));
}

void EditorTest::searchFindingNothingAndRefusingClose() {
    CHmiMsgDlg editor;
    editor.show();
    // No fixture and no panels exist, so the search finds nothing. While it runs, Cancel is
    // disabled, and neither reject nor close hides the editor.
    QTest::mouseClick(buttonOf(&editor, CHmiMsgDlg::IdSearch), Qt::LeftButton);
    QVERIFY(!buttonOf(&editor, CHmiMsgDlg::IdCancel)->isEnabled());
    QCOMPARE(editor.findChild<QLabel*>("1009")->text(), LA_GetString("STR_290015"));
    editor.reject();
    editor.close();
    QVERIFY(editor.isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(!editor.searchRunning(), 30000);
    // Once the search has ended, the label shows the key that bringEditorTo also waits for after a
    // search with no result. The bar is full, and only Cancel is usable.
    QCOMPARE(editor.findChild<QLabel*>("1009")->text(), LA_GetString("STR_290013"));
    QCOMPARE(editor.findChild<QProgressBar*>("1013")->value(), 100);
    QVERIFY(!buttonOf(&editor, CHmiMsgDlg::IdAddAll)->isEnabled());
    QVERIFY(buttonOf(&editor, CHmiMsgDlg::IdCancel)->isEnabled());
}

void EditorTest::panelLimitOnAddAll_data() {
    QTest::addColumn<int>("found");
    QTest::addColumn<bool>("accepted");
    // The table already holds three rows: 3 + 8 = 11 is over the limit and refused with
    // STR_290005, while 3 + 7 = 10 fits.
    QTest::newRow("3 + 8") << 8 << false;
    QTest::newRow("3 + 7") << 7 << true;
}

void EditorTest::panelLimitOnAddAll() {
    QFETCH(int, found);
    QFETCH(bool, accepted);
    ProgramFolderFixture folder;
    startPanels(folder, 0, found);
    PanelListModel table;
    // The listed addresses .47 to .49 are not among the found panels, so every found panel counts
    // as new.
    table.setRecords({{panelAddress(17), "", "", ""}, {panelAddress(18), "", "", ""}, {panelAddress(19), "", "", ""}});
    CHmiMsgDlg editor;
    editor.setTable(&table);
    editor.show();
    searchAndWait(editor);
    QTest::mouseClick(buttonOf(&editor, CHmiMsgDlg::IdAddAll), Qt::LeftButton);
    // A refused Add All keeps the editor open.
    QCOMPARE(editor.isVisible(), !accepted);
    QCOMPARE(MessageBox::shownKeys(), accepted ? QStringList() : QStringList{"STR_290005"});
}

void EditorTest::okLinksThePanel() {
    ProgramFolderFixture folder;
    startPanels(folder, 0, 1);
    CHmiMsgDlg linked;
    // OK links to the panel at the address and fills the machine code and md5 from the words of
    // its identity; the typed remark stays.
    linked.setPanel(HMIInfo{panelAddress(0), "", "", ""});
    linked.show();
    linked.findChild<QLineEdit*>("1004")->setText(QStringLiteral("备注"));
    QTest::mouseClick(buttonOf(&linked, CHmiMsgDlg::IdOk), Qt::LeftButton);
    QTRY_COMPARE(linked.result(), int(QDialog::Accepted));
    const HMIInfo panel = std::get<HMIInfo>(linked.chosen());
    QCOMPARE(panel.IPAddr, panelAddress(0));
    QCOMPARE(panel.MachineCode, std::string("MC0"));
    QCOMPARE(panel.MD5Value, std::string("md50"));
    QCOMPARE(panel.Remarks, std::string("备注"));

    CHmiMsgDlg absent;
    // At .49, where no panel answers, OK still accepts and keeps the machine code given in
    // setPanel.
    absent.setPanel(HMIInfo{panelAddress(19), "KEPT", "", ""});
    absent.show();
    QTest::mouseClick(buttonOf(&absent, CHmiMsgDlg::IdOk), Qt::LeftButton);
    QTRY_COMPARE(absent.result(), int(QDialog::Accepted));
    QCOMPARE(std::get<HMIInfo>(absent.chosen()).MachineCode, std::string("KEPT"));

    CHmiMsgDlg tested;
    tested.setPanel(HMIInfo{panelAddress(0), "", "", ""});
    tested.show();
    // Test reports through the message key STR_290014.
    QTest::mouseClick(buttonOf(&tested, CHmiMsgDlg::IdTest), Qt::LeftButton);
    QTRY_COMPARE(MessageBox::shownKeys(), QStringList{"STR_290014"});
}

void EditorTest::addCommand() {
    ProgramFolderFixture folder;
    startPanels(folder, 0, 1);
    // Both listed rows use addresses where no panel answers, so the added panel becomes the third
    // row.
    folder.writeList({{panelAddress(19), "first"}, {panelAddress(18), "second"}});
    COrvMonitorDlg window(folder.path());
    window.show();

    // A new address is appended and linked.
    whenEditorOpens([](CHmiMsgDlg* editor) {
        // .30 is panel 0's address, so OK links to it and its machine code reaches the new row.
        editor->findChild<IpAddressEdit*>("1002")->setFields({10, 77, 0, 30});
        QTest::keyClicks(editor->findChild<QLineEdit*>("1004"), QStringLiteral("new"));
        QTest::mouseClick(buttonOf(editor, CHmiMsgDlg::IdOk), Qt::LeftButton);
    });
    QTest::mouseClick(buttonOf(&window, COrvMonitorDlg::IdAdd), Qt::LeftButton);
    QCOMPARE(window.table()->model()->rowCount(), 3);
    // The number column counts from 1, so row index 2 shows 3.
    QCOMPARE(cellText(window, 2, 0), QStringLiteral("3"));
    QCOMPARE(window.panels().back().MachineCode, std::string("MC0"));
    // The list is saved in the background, so the file is polled until the new record appears.
    QTRY_VERIFY(folder.readFile("HMIInfo.xml").contains("Remarks=\"new\" IPAddr=\"10.77.0.30\""));

    // An address already listed updates that row in place.
    whenEditorOpens([](CHmiMsgDlg* editor) {
        // .49 is the first row's address, so OK renames row 0 and adds no row.
        editor->findChild<IpAddressEdit*>("1002")->setFields({10, 77, 0, 49});
        QTest::keyClicks(editor->findChild<QLineEdit*>("1004"), QStringLiteral("renamed"));
        QTest::mouseClick(buttonOf(editor, CHmiMsgDlg::IdOk), Qt::LeftButton);
    });
    QTest::mouseClick(buttonOf(&window, COrvMonitorDlg::IdAdd), Qt::LeftButton);
    QCOMPARE(window.table()->model()->rowCount(), 3);
    QCOMPARE(cellText(window, 0, 1), QStringLiteral("renamed"));

    // Cancel changes nothing.
    QTRY_VERIFY(!window.panelModel()->saving());
    // The read comes after any save has finished, so this copy is final; a rejected editor must
    // leave the file unchanged byte for byte.
    const QByteArray before = folder.readFile("HMIInfo.xml");
    whenEditorOpens([](CHmiMsgDlg* editor) { editor->reject(); });
    QTest::mouseClick(buttonOf(&window, COrvMonitorDlg::IdAdd), Qt::LeftButton);
    QCOMPARE(folder.readFile("HMIInfo.xml"), before);
}

void EditorTest::addAllSkipsListedAndRepeated() {
    ProgramFolderFixture folder;
    startPanels(folder, 0, 3);
    // Panel 1 is already listed, so Add All appends panels 0 and 2 after it, in search order and
    // with empty remarks.
    folder.writeList({{panelAddress(1), "listed"}});
    COrvMonitorDlg window(folder.path());
    window.show();
    whenEditorOpens([](CHmiMsgDlg* editor) {
        searchAndWait(*editor);
        QTest::mouseClick(buttonOf(editor, CHmiMsgDlg::IdAddAll), Qt::LeftButton);
    });
    QTest::mouseClick(buttonOf(&window, COrvMonitorDlg::IdAdd), Qt::LeftButton);
    QStringList addresses;
    for (const HMIInfo& record : window.panels())
        addresses << QString::fromStdString(record.IPAddr);
    QCOMPARE(addresses, (QStringList{"10.77.0.31", "10.77.0.30", "10.77.0.32"}));
    QCOMPARE(cellText(window, 2, 1), QString());
    QCOMPARE(cellText(window, 2, 0), QStringLiteral("3"));
    // A panel found twice, or found again, gets no second row.
    window.panelModel()->addUnlisted({{panelAddress(0), "again"}, {panelAddress(3), "x"}, {panelAddress(3), "y"}});
    // Only .33 is new: .30 is already listed and the second .33 is a repeat, so three rows become
    // four.
    QCOMPARE(window.table()->model()->rowCount(), 4);
}

void EditorTest::addAtTheLimit_data() {
    QTest::addColumn<int>("rows");
    QTest::addColumn<bool>("editorOpens");
    // The limit is 10. At 9 rows the editor opens and its OK adds a tenth row. At 10, Add refuses
    // before the editor opens. At 11, loaded from the file, the editor opens but its OK is
    // refused.
    QTest::newRow("9 rows") << 9 << true;
    QTest::newRow("10 rows") << 10 << false;
    QTest::newRow("11 rows") << 11 << true; // only a list file can hold more
}

void EditorTest::addAtTheLimit() {
    QFETCH(int, rows);
    QFETCH(bool, editorOpens);
    ProgramFolderFixture folder;
    std::vector<std::pair<std::string, std::string>> list;
    for (int n = 0; n < rows; ++n)
        list.push_back({panelAddress(19), "r" + std::to_string(n)});
    folder.writeList(list);
    COrvMonitorDlg window(folder.path());
    int countSeen = -1;
    bool okRefused = false;
    if (editorOpens) {
        whenEditorOpens([&countSeen, &okRefused, rows](CHmiMsgDlg* editor) {
            // countSeen proves that the editor opened, and okRefused records whether its OK was
            // refused.
            countSeen = rows;
            QTest::mouseClick(buttonOf(editor, CHmiMsgDlg::IdOk), Qt::LeftButton);
            okRefused = MessageBox::shownKeys().contains("STR_290005");
            // A refused editor stays open; an accepted one is closing already.
            if (okRefused)
                editor->reject();
        });
    }
    QTest::mouseClick(buttonOf(&window, COrvMonitorDlg::IdAdd), Qt::LeftButton);
    QCOMPARE(countSeen, editorOpens ? rows : -1);
    QCOMPARE(okRefused, rows > 10);
    // Both 10 and 11 rows show the limit key once: at 10 from Add, and at 11 from the editor's OK.
    QCOMPARE(MessageBox::shownKeys(), rows >= 10 ? QStringList{"STR_290005"} : QStringList());
    // OK for a new address adds it when it fits.
    QCOMPARE(window.table()->model()->rowCount(), rows < 10 ? rows + 1 : rows);
}

void EditorTest::secondSearchReplacesTheFirst() {
    ProgramFolderFixture folder;
    PanelConfig first;
    first.address = panelAddress(0);
    first.hostName = "first";
    // The second panel copies the first's config except for address and host, so the second search
    // differs only by the stopped panel.
    SimulatedPanel& firstPanel = folder.startPanel(first);
    PanelConfig second = first;
    second.address = panelAddress(1);
    second.hostName = "second";
    folder.startPanel(second);
    CHmiMsgDlg editor;
    editor.show();
    searchAndWait(editor);
    auto* results = editor.findChild<QListWidget*>("1005");
    QCOMPARE(results->count(), 2);
    firstPanel.stop();
    searchAndWait(editor);
    // A new search replaces the result list; after the first panel stops, one line remains.
    QCOMPARE(results->count(), 1);
    QCOMPARE(results->item(0)->text(), QStringLiteral("10.77.0.31(second)"));
}

void EditorTest::editCommand() {
    ProgramFolderFixture folder;
    // A list written by hand, with the attributes in another order and no XML declaration, must
    // still load.
    folder.writeFile("HMIInfo.xml", "<MonitorSet><HmiSet IPAddr=\"10.77.0.49\" MachineCode=\"MC\" MD5Value=\"m\" "
                                    "Remarks=\"old\"/></MonitorSet>");
    COrvMonitorDlg window(folder.path());
    window.show();
    QTableView* table = window.table();

    whenEditorOpens([](CHmiMsgDlg* editor) {
        QCOMPARE(editor->findChild<IpAddressEdit*>("1002")->text(), QStringLiteral("10.77.0.49"));
        editor->reject();
    });
    doubleClickCell(table, 0, 0); // the number column opens nothing
    // Any column other than the number column opens the editor with that row's address.
    doubleClickCell(table, 0, 1);
    QVERIFY(folder.readFile("HMIInfo.xml").contains("Remarks=\"old\""));

    whenEditorOpens([](CHmiMsgDlg* editor) {
        auto* remarks = editor->findChild<QLineEdit*>("1004");
        remarks->clear();
        QTest::keyClicks(remarks, QStringLiteral("edited"));
        QTest::mouseClick(buttonOf(editor, CHmiMsgDlg::IdOk), Qt::LeftButton);
    });
    // Only the remark changes; the machine code MC stays, since no panel answers at .49.
    doubleClickCell(table, 0, 2);
    QCOMPARE(cellText(window, 0, 1), QStringLiteral("edited"));
    QCOMPARE(window.panels().front().MachineCode, std::string("MC"));
    QTRY_VERIFY(folder.readFile("HMIInfo.xml").contains("Remarks=\"edited\""));
}

void EditorTest::deleteCommand() {
    ProgramFolderFixture folder;
    folder.writeList(
        {{panelAddress(19), "a"}, {panelAddress(18), "b"}, {panelAddress(17), "c"}, {panelAddress(16), "d"}});
    COrvMonitorDlg window(folder.path());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTableView* table = window.table();
    auto* remove = buttonOf(&window, COrvMonitorDlg::IdDelete);

    // The confirmation is answered No, so nothing is deleted.
    MessageBox::queueAnswer(MessageBox::No);
    pickRow(window, 1);
    QTest::mouseClick(remove, Qt::LeftButton);
    QCOMPARE(table->model()->rowCount(), 4);

    // Rows 2 and 4 selected: only row 2 goes.
    pickRow(window, 1);
    // Ctrl adds the fourth row to the selection without dropping the second, and Delete stays
    // enabled.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::ControlModifier,
                      table->visualRect(table->model()->index(3, 1)).center());
    QVERIFY(remove->isEnabled());
    QTest::mouseClick(remove, Qt::LeftButton);
    QCOMPARE(table->model()->rowCount(), 3);
    QStringList numbers, remarks;
    for (int row = 0; row < 3; ++row)
        numbers << cellText(window, row, 0), remarks << cellText(window, row, 1);
    // The remaining rows are numbered again from 1 to 3.
    QCOMPARE(numbers, (QStringList{"1", "2", "3"}));
    QCOMPARE(remarks, (QStringList{"a", "c", "d"}));
    QCOMPARE(window.panels().size(), size_t(3));
    QTRY_VERIFY(!folder.readFile("HMIInfo.xml").contains("Remarks=\"b\""));

    table->clearSelection();
    // With nothing selected, Delete changes nothing, and the status poller keeps its timer
    // running.
    QTest::mouseClick(remove, Qt::LeftButton);
    QCOMPARE(table->model()->rowCount(), 3);
    QVERIFY(window.poller()->timerActive());
}

void EditorTest::endToEnd() {
    // An empty program folder: panels are added through a search, one is
    // monitored, moves to a new address, is found again and monitored there.
    ProgramFolderFixture folder;
    std::vector<SimulatedPanel*> panels;
    for (int n = 0; n < 3; ++n) {
        PanelConfig config;
        config.address = panelAddress(n);
        config.hostName = "P" + std::to_string(n);
        config.identity = "MC" + std::to_string(n) + " md5" + std::to_string(n) + " Model V" + std::to_string(n);
        // The third and fourth words of the identity become the viewer's first two arguments.
        config.pictures = {{"screen.png", "pixels"}};
        panels.push_back(&folder.startPanel(config));
    }
    COrvMonitorDlg window(folder.path());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(window.table()->model()->rowCount(), 0);

    whenEditorOpens([](CHmiMsgDlg* editor) {
        searchAndWait(*editor);
        QTest::mouseClick(buttonOf(editor, CHmiMsgDlg::IdAddAll), Qt::LeftButton);
    });
    QTest::mouseClick(buttonOf(&window, COrvMonitorDlg::IdAdd), Qt::LeftButton);
    QCOMPARE(window.table()->model()->rowCount(), 3);

    auto monitorRow = [&window](int row) {
        pickRow(window, row);
        auto* monitor = buttonOf(&window, COrvMonitorDlg::IdMonitor);
        QTest::mouseClick(monitor, Qt::LeftButton);
        // Monitor runs as a command; the helper waits up to 30 s for it to end.
        QTRY_VERIFY_WITH_TIMEOUT(!window.commandRunning(), 30000);
    };
    monitorRow(1);
    // Only the monitored row gains a machine code.
    QCOMPARE(window.panels().begin()->MachineCode, std::string());
    QCOMPARE(std::next(window.panels().begin())->MachineCode, std::string("MC1"));

    // The panel moves to 10.77.0.45.
    PanelConfig moved = panels[1]->config();
    // The panel leaves .31 and answers at .45 with the same identity, so monitoring row 1 must
    // search again and move the row.
    panels[1]->stop();
    moved.address = panelAddress(15);
    folder.startPanel(moved);
    // The prompt shown during this monitor is accepted with OK, and answered records that it
    // appeared.
    auto answered = whenModalOpens<OrvMsgboxDlg>(
        [](OrvMsgboxDlg* prompt) { QTest::mouseClick(buttonOf(prompt, OrvMsgboxDlg::IdOk), Qt::LeftButton); });
    MessageBox::clearShown();
    monitorRow(1);
    QVERIFY(*answered);
    QCOMPARE(MessageBox::shownKeys(), (QStringList{"STR_290008", "STR_29000"}));
    QCOMPARE(cellText(window, 1, 2), QStringLiteral("10.77.0.45"));

    // The viewer writes its arguments to this file in the temporary folder; removing the file
    // first proves that the next monitor started a viewer.
    QFile::remove(folder.temporary() + "/Telvane-args.txt");
    monitorRow(1);
    QTRY_VERIFY(QFile::exists(folder.temporary() + "/Telvane-args.txt"));
    QFile arguments(folder.temporary() + "/Telvane-args.txt");
    // The file may exist before anything is written to it, so its size is polled as well.
    QTRY_VERIFY(arguments.size() > 0);
    // Text mode: the viewer ends its lines as its platform does.
    arguments.open(QIODevice::ReadOnly | QIODevice::Text);
    // The expected arguments are the model, the version, the address, 9001, the md5-named folder
    // under tmp and the address again.
    QCOMPARE(QString::fromUtf8(arguments.readAll()).split('\n', Qt::SkipEmptyParts),
             (QStringList{"Model", "V1", "10.77.0.45", "9001", QDir::toNativeSeparators(folder.temporary() + "/md51"),
                          "10.77.0.45"}));
    QTRY_VERIFY(!window.panelModel()->saving());
    const QByteArray list = folder.readFile("HMIInfo.xml");
    // The saved record holds the new address and the identity learned through the link.
    QVERIFY(list.contains("Remarks=\"\" IPAddr=\"10.77.0.45\" MD5Value=\"md51\" MachineCode=\"MC1\""));
    QVERIFY(list.contains("IPAddr=\"10.77.0.30\"") && list.contains("IPAddr=\"10.77.0.32\""));
    // Ends the viewer now, so the fixture's destructor finds none to wait for.
    EndRunningRemoteView();
}

void EditorTest::networkDropDownWithTwoNetworks() {
#ifdef Q_OS_WIN
    QSKIP("the second network is made with ip, which a Windows program cannot run");
#endif
    {
        CHmiMsgDlg one;
        one.show();
        QVERIFY(QTest::qWaitForWindowExposed(&one));
        QVERIFY(!one.findChild<QComboBox*>("1023")->isVisible());
    }
    // The width of an editor built while only one network exists.
    const int templateWidth = CHmiMsgDlg().width();
    SecondNetwork second;
    QVERIFY(second.ready());
    ProgramFolderFixture folder;
    PanelConfig there;
    there.address = "10.88.0.36";
    there.hostName = "far";
    folder.startPanel(there);
    startPanels(folder, 0, 1);
    CHmiMsgDlg editor;
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    auto* networks = editor.findChild<QComboBox*>("1023");
    QVERIFY(networks->isVisible());
    QCOMPARE(networks->count(), 2);
    QCOMPARE(networks->currentText(), QStringLiteral("orv0 — 10.77.0.0/24"));
    QCOMPARE(networks->itemText(1), QStringLiteral("orvnet1 — 10.88.0.0/24"));
    // Grown only as much as the drop-down needs beside Search.
    QVERIFY(editor.width() >= templateWidth);
    QVERIFY(editor.width() - templateWidth <= networks->sizeHint().width());
    QVERIFY(networks->geometry().right() < buttonOf(&editor, CHmiMsgDlg::IdSearch)->geometry().left());
    saveScreenshot(&editor, QStringLiteral("editor-networks"));

    auto* results = editor.findChild<QListWidget*>("1005");
    // Each search covers only the network chosen in the drop-down.
    networks->setCurrentIndex(1);
    searchAndWait(editor);
    QCOMPARE(results->count(), 1);
    QCOMPARE(results->item(0)->text(), QStringLiteral("10.88.0.36(far)"));
    networks->setCurrentIndex(0);
    searchAndWait(editor);
    QCOMPARE(results->item(0)->text(), QStringLiteral("10.77.0.30(P0)"));
}

void EditorTest::noNetworkToSearch() {
#ifdef Q_OS_WIN
    QSKIP("the network is taken down with ip, which a Windows program cannot run");
#endif
    // With orv0 down there is no network to search. It is brought back up before the checks, so a
    // failing check cannot leave it down.
    QVERIFY(runIp({"link", "set", "orv0", "down"}));
    CHmiMsgDlg editor;
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    QTest::mouseClick(buttonOf(&editor, CHmiMsgDlg::IdSearch), Qt::LeftButton);
    QTRY_VERIFY(!editor.searchRunning());
    QVERIFY(runIp({"link", "set", "orv0", "up"}));
    QCOMPARE(editor.findChild<QLabel*>("1009")->text(), LA_GetString("STR_290021"));
    QVERIFY(buttonOf(&editor, CHmiMsgDlg::IdSearch)->isEnabled());
}

namespace {
// Each moment is paired with both endings in the data table, which gives ten rows.
enum class Moment { Opened, Searching, SearchEnded, Testing, Linking };
enum class Ending { Destroyed, LoopEnded };

// Brings an open editor to `moment`; the address is silent, so links last.
void bringEditorTo(CHmiMsgDlg& editor, Moment moment) {
    switch (moment) {
    case Moment::Opened:
        break;
    case Moment::Searching:
        QTest::mouseClick(buttonOf(&editor, CHmiMsgDlg::IdSearch), Qt::LeftButton);
        QVERIFY(editor.searchRunning());
        break;
    case Moment::SearchEnded:
        QTest::mouseClick(buttonOf(&editor, CHmiMsgDlg::IdSearch), Qt::LeftButton);
        // With no panels started, the search is left to end, and the label reaches the no-result
        // key within 30 s.
        QTRY_VERIFY_WITH_TIMEOUT(editor.findChild<QLabel*>("1009")->text() == LA_GetString("STR_290013"), 30000);
        break;
    case Moment::Testing:
    case Moment::Linking:
        QTest::mouseClick(buttonOf(&editor, moment == Moment::Testing ? CHmiMsgDlg::IdTest : CHmiMsgDlg::IdOk),
                          Qt::LeftButton);
        QVERIFY(editor.linkRunning());
        break;
    }
}
} // namespace

void EditorTest::endsAtOnceAtEveryMoment_data() {
    QTest::addColumn<Moment>("moment");
    QTest::addColumn<Ending>("ending");
    const std::pair<const char*, Moment> moments[] = {{"opened", Moment::Opened},
                                                      {"searching", Moment::Searching},
                                                      {"search ended", Moment::SearchEnded},
                                                      {"testing", Moment::Testing},
                                                      {"linking", Moment::Linking}};
    for (const auto& [name, moment] : moments) {
        QTest::addRow("%s, destroyed", name) << moment << Ending::Destroyed;
        QTest::addRow("%s, event loop ended", name) << moment << Ending::LoopEnded;
    }
}

void EditorTest::endsAtOnceAtEveryMoment() {
    QFETCH(Moment, moment);
    QFETCH(Ending, ending);
    auto editor = std::make_unique<CHmiMsgDlg>();
    editor->setPanel(HMIInfo{"10.77.0.99", "", "", ""});
    editor->show();
    QVERIFY(QTest::qWaitForWindowExposed(editor.get()));
    bringEditorTo(*editor, moment);
    // A failed QVERIFY inside bringEditorTo returns only from that helper, so the failure is
    // checked here.
    if (QTest::currentTestFailed())
        return;
    QElapsedTimer clock;
    if (ending == Ending::LoopEnded) {
        // The program's loop ends while the editor is busy; exit, unlike quit, asks no window to close.
        QTimer::singleShot(0, [&clock] {
            clock.start();
            QCoreApplication::exit(0);
        });
        // exec returns once the queued exit runs, so the clock measures only from the loop's end
        // to the editor's destruction.
        QCoreApplication::exec();
    } else {
        clock.start();
    }
    // Destroying the busy editor must take less than 500 ms.
    editor.reset();
    QVERIFY2(clock.elapsed() < 500, qPrintable(QString::number(clock.elapsed()) + " ms"));
    // What the editor's work brings later touches nothing of it.
    WindowHandover::instance().waitForWork();
    // Events posted by the ended work are delivered now, and none of them may show a message.
    QCoreApplication::processEvents();
    QVERIFY(MessageBox::shownKeys().isEmpty());
}
