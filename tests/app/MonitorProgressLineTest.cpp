// The step line under the table and its Cancel: texts, one cancel per road
// by button or Esc, Esc left to the window between roads.

#include "AppTestSupport.h"
#include "WatchTests.h"

#include <MonitorProgressLine.h>

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QVBoxLayout>

namespace {

// A window with the line under its content, as the main window has it.
class WindowWithLine final : public QDialog {
public:
    // The label gets stretch 1 and sits above the line, so the line stays at the bottom and takes
    // only its own height.
    WindowWithLine() {
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(new QLabel(QStringLiteral("table"), this), 1);
        line = new MonitorProgressLine(this);
        layout->addWidget(line);
        resize(420, 160);
    }
    // Owned by the dialog through its parent; the tests reach it through this pointer.
    MonitorProgressLine* line = nullptr;
};

} // namespace

void MonitorProgressLineTest::cleanup() {
    // Restoring the start language here keeps a row's USE_LANGUAGE from carrying over into the
    // next test.
    QVERIFY(useStartLanguage());
    QTRY_VERIFY(noWindowLeft());
}

// Each row gives a locale, a step, file and byte counts, and the expected text; files of -1 means
// showPictures is not called, so the bare step text is checked.
void MonitorProgressLineTest::stepTexts_data() {
    QTest::addColumn<QByteArray>("locale");
    QTest::addColumn<int>("step");
    QTest::addColumn<int>("files");
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("expected");
    using Step = MonitorProgressLine::Step;
    const QByteArray english("en_GB.UTF-8");
    const QByteArray chinese("C.UTF-8");
    QTest::newRow("probing") << english << int(Step::Probing) << -1 << qint64(0) << "Probing the panel...";
    QTest::newRow("identity") << english << int(Step::ReadingIdentity) << -1 << qint64(0)
                              << "Reading the panel's identity...";
    QTest::newRow("pictures start") << english << int(Step::Pictures) << -1 << qint64(0)
                                    << "Pictures: 0 files, 0 bytes";
    // 1023 bytes is still shown in bytes; the next row's 1024 is the first value shown in KiB, as
    // 1024 / 1024 = 1.00.
    QTest::newRow("pictures under a KiB") << english << int(Step::Pictures) << 1 << qint64(1023)
                                          << "Pictures: 1 files, 1023 bytes";
    QTest::newRow("pictures of a KiB") << english << int(Step::Pictures) << 2 << qint64(1024)
                                       << "Pictures: 2 files, 1.00 KiB";
    // 3 * 1048576 + 300 * 1024 = 3452928 bytes; divided by 1048576 that is 3.2929..., shown as
    // 3.29 MiB.
    QTest::newRow("pictures so far") << english << int(Step::Pictures) << 12 << qint64(3 * 1024 * 1024 + 300 * 1024)
                                     << "Pictures: 12 files, 3.29 MiB";
    QTest::newRow("pictures in GiB") << english << int(Step::Pictures) << 9 << qint64(5) * 1024 * 1024 * 1024
                                     << "Pictures: 9 files, 5.00 GiB";
    // Beyond GiB the count stays in GiB, so 2048 * 1024^3 bytes reads 2048.00 GiB.
    QTest::newRow("pictures past the last unit") << english << int(Step::Pictures) << 9
                                                 << qint64(2048) * 1024 * 1024 * 1024
                                                 << "Pictures: 9 files, 2048.00 GiB";
    QTest::newRow("viewer") << english << int(Step::StartingViewer) << -1 << qint64(0)
                            << "Starting the remote view...";
    QTest::newRow("re-search") << english << int(Step::Searching) << -1 << qint64(0)
                               << "Searching the network for the panel...";
    QTest::newRow("Chinese probing") << chinese << int(Step::Probing) << -1 << qint64(0)
                                     << QStringLiteral("正在检测面板…");
    QTest::newRow("Chinese pictures start") << chinese << int(Step::Pictures) << -1 << qint64(0)
                                            << QStringLiteral("图片：0 个文件，0 字节");
    // Under a KiB the Chinese text uses the language's own word for bytes, while the MiB row below
    // keeps the unit in Latin letters.
    QTest::newRow("Chinese pictures in bytes") << chinese << int(Step::Pictures) << 1 << qint64(96)
                                               << QStringLiteral("图片：1 个文件，96 字节");
    QTest::newRow("Chinese pictures so far") << chinese << int(Step::Pictures) << 12
                                             << qint64(3 * 1024 * 1024 + 300 * 1024)
                                             << QStringLiteral("图片：12 个文件，3.29 MiB");
}

// Shows the step, adds the picture counts when the row has them, compares the text, and then
// checks that finish hides the line.
void MonitorProgressLineTest::stepTexts() {
    QFETCH(QByteArray, locale);
    QFETCH(int, step);
    QFETCH(int, files);
    QFETCH(qint64, bytes);
    QFETCH(QString, expected);
    USE_LANGUAGE(locale);
    WindowWithLine window;
    window.show();
    QVERIFY(!window.line->isVisible());
    window.line->showStep(MonitorProgressLine::Step(step));
    if (files >= 0)
        window.line->showPictures(files, bytes);
    QVERIFY(window.line->isVisible());
    QCOMPARE(window.line->stepText(), expected);
    window.line->finish();
    QVERIFY(!window.line->isVisible());
}

void MonitorProgressLineTest::cancelOncePerRoad_data() {
    QTest::addColumn<bool>("byEsc");
    QTest::newRow("Cancel button") << false;
    QTest::newRow("Esc") << true;
}

// Runs two roads; in each one, two presses give exactly one cancelRequested and leave the button
// disabled, and the next showStep enables it again.
void MonitorProgressLineTest::cancelOncePerRoad() {
    QFETCH(bool, byEsc);
    WindowWithLine window;
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QSignalSpy cancelled(window.line, &MonitorProgressLine::cancelRequested);
    auto* cancel = buttonOf(window.line, MonitorProgressLine::IdCancel);
    for (int road = 1; road <= 2; ++road) {
        window.line->showStep(MonitorProgressLine::Step::Probing);
        window.line->showPictures(3, 4096);
        QVERIFY(cancel->isEnabled());
        for (int press = 0; press < 2; ++press) {
            // The second Esc is sent even while the button is disabled, to show that it neither
            // emits again nor closes the window; the second click is skipped because a disabled
            // button ignores it.
            if (byEsc)
                QTest::keyClick(&window, Qt::Key_Escape);
            else if (cancel->isEnabled())
                QTest::mouseClick(cancel, Qt::LeftButton);
        }
        // The window stays open: Esc ends the road, not the program.
        QVERIFY(window.isVisible());
        // The spy counts across roads, so road n expects n signals in all.
        QCOMPARE(cancelled.count(), road);
        QVERIFY(!cancel->isEnabled());
        window.line->finish();
    }
}

// Once finish has run, the line no longer takes Esc: the key reaches the QDialog, which closes on
// Esc, and no cancel is signalled.
void MonitorProgressLineTest::escClosesTheWindowBetweenRoads() {
    WindowWithLine window;
    QSignalSpy cancelled(window.line, &MonitorProgressLine::cancelRequested);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    window.line->showStep(MonitorProgressLine::Step::ReadingIdentity);
    window.line->finish();
    QTest::keyClick(&window, Qt::Key_Escape);
    QVERIFY(!window.isVisible());
    QCOMPARE(cancelled.count(), 0);
}

void MonitorProgressLineTest::inBothLanguages_data() {
    // addLanguageRows supplies the locale and language columns fetched below.
    addLanguageRows();
}

void MonitorProgressLineTest::inBothLanguages() {
    QFETCH(QByteArray, locale);
    QFETCH(QString, language);
    USE_LANGUAGE(locale);
    WindowWithLine window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Early in a download, where the unit is a word of the language.
    window.line->showPictures(3, 960);
    // The Cancel button must fit its text in each language; the screenshot's name carries the
    // language.
    QVERIFY(buttonFitsItsText(buttonOf(window.line, MonitorProgressLine::IdCancel)));
    saveScreenshot(&window, "progress-line-" + language);
}
