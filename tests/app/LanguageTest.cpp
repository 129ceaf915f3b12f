// The language layer: texts by key and captions by control id.

#include "AppTestSupport.h"
#include "AppTests.h"

#include <LanguageAPI.h>
#include <OrvMsgboxDlg.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <atomic>
#include <thread>
#include <vector>

void LanguageTest::cleanup() {
    // Retries while events are processed, so windows closed late by a test still count as gone.
    QTRY_VERIFY(noWindowLeft());
}

void LanguageTest::keysAndMissingKey() {
    QCOMPARE(LA_GetString(QStringLiteral("STR_290002")), QStringLiteral("序号"));
    // A shorter key must still resolve to some non-empty text.
    QCOMPARE(LA_GetString(QStringLiteral("STR_29000")).isEmpty(), false);
    // A missing key comes back as the key itself; the loop below relies on this, treating any key
    // equal to its own name as missing.
    QCOMPARE(LA_GetString(QStringLiteral("STR_NOT_THERE")), QStringLiteral("STR_NOT_THERE"));
    for (int key : {290001, 290002, 290003, 290004, 290005, 290006, 290007, 290008, 290010, 290011,
                    290012, 290013, 290014, 290015, 290016, 290017, 290018, 290019, 290020, 290021}) {
        const QString name = QStringLiteral("STR_%1").arg(key);
        // qPrintable puts the failing key's name into the failure message.
        QVERIFY2(LA_GetString(name) != name, qPrintable(name));
    }
}

void LanguageTest::dialogCaptionsReplaced() {
#ifdef Q_OS_WIN
    QSKIP("switches the language within one process, and Windows keeps the one a program started with; "
          "LooksTest shows the dialogs in both");
#endif
    // LANG picks the language here, and LA_Open is called again after each change so the next
    // dialog is built from the newly loaded texts.
    qputenv("LANG", "en_GB.UTF-8");
    QVERIFY(LA_Open());
    OrvMsgboxDlg prompt;
    QCOMPARE(prompt.windowTitle(), QStringLiteral("Notice"));
    // Child widgets are found by object names that are their control ids written as decimal text.
    QCOMPARE(prompt.findChild<QPushButton*>("2")->text(), QStringLiteral("Cancel"));
    QVERIFY(prompt.findChild<QLabel*>("1021")->text().startsWith(QLatin1String("Search again")));
    qputenv("LANG", "C.UTF-8");
    QVERIFY(LA_Open());
    OrvMsgboxDlg chinese;
    QCOMPARE(chinese.findChild<QPushButton*>("1")->text(), QStringLiteral("确定"));
}

void LanguageTest::concurrentLookups() {
    std::atomic<int> wrong{0};
    std::vector<std::thread> readers;
    // Four threads each read the same key 20000 times at once; every read that does not return the
    // expected text is counted, so any mismatch under concurrent access shows as a non-zero count.
    for (int t = 0; t < 4; ++t)
        readers.emplace_back([&wrong] {
            for (int i = 0; i < 20000; ++i)
                if (LA_GetString(QStringLiteral("STR_290003")) != QStringLiteral("备注"))
                    ++wrong;
        });
    for (std::thread& reader : readers)
        reader.join();
    QCOMPARE(wrong.load(), 0);
}

void LanguageTest::englishFromTheLocale() {
#ifdef Q_OS_WIN
    QSKIP("Windows takes the language from the user's settings, not from LC_ALL; windows_language_tests checks "
          "that");
#endif
    // LC_ALL outranks LANG in the locale, so setting it switches the chosen file; unsetting it
    // returns to the Chinese file, which LA_Open reloads for the tests that follow.
    qputenv("LC_ALL", "en_US.UTF-8");
    QVERIFY(LA_LanguageFile().endsWith(QLatin1String("OrvMonitor.en.lng")));
    QVERIFY(LA_Open());
    QCOMPARE(LA_GetString(QStringLiteral("STR_290002")), QStringLiteral("No."));
    qunsetenv("LC_ALL");
    QVERIFY(LA_LanguageFile().endsWith(QLatin1String("OrvMonitor.zh_CN.lng")));
    QVERIFY(LA_Open());
}
