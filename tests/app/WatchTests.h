/*
 * Shared row helpers and the test classes of the watch test program. Each class is a QObject whose
 * private slots QtTest runs in declaration order. init and cleanup run around every test function,
 * and initTestCase and cleanupTestCase run around the whole class. A slot ending in _data supplies
 * the rows for the slot of the same name without that ending. The suites that hold a
 * PrivateSessionBus keep it for the whole class.
 */
#pragma once

#include "PrivateSessionBus.h"
#include "TestSuites.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>

// Declared only, because the header uses the button as a pointer.
class QPushButton;

// Rows "Chinese" and "English" with columns locale and language (zh_CN, en), for screenshots.
void addLanguageRows();
// Rows of a remark or machine code with markup, entities and control characters (column "hostile") and the
// plain text it must become (column "plain").
void addHostileTextRows();
// No control character in the text.
bool hasNoControlCharacter(const QString& text);
// The button's text shows whole.
bool buttonFitsItsText(QPushButton* button);

// Has an init but no cleanup, so nothing is undone between its test functions.
class PanelHistoryTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void linesAreJsonWithPlainTexts();
    void fileFollowsTheStateFolder_data();
    void fileFollowsTheStateFolder();
    void rotatesKeepingTwoOlderFiles();
    void lastFiftyOfOneAddressSkippingBadLines();
    void readFollowsTheWritesAskedBefore();
    void endWritesWhatWasAsked();
    void failedWriteIsReportedOnce_data();
    void failedWriteIsReportedOnce();
    void fullDiskLeavesNoPartLine();
    void hostileTextsStayPlainJson_data();
    void hostileTextsStayPlainJson();
};

class PanelWatchTest : public QObject {
    Q_OBJECT
private slots:
    void cleanup();
    void changesAndFirstStates();
    void whenToTell_data();
    void whenToTell();
    void sinceText_data();
    void sinceText();
    void notAnsweringCount();
    void captionCount();
};

class DesktopNotifierTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void panelNotesAsPlainText_data();
    void panelNotesAsPlainText();
    void settingTurnsNotesOff();
    void noBusOrNoServiceFailsNothing();
    void passesBecomeNotes();
    void hostileRemarksStayPlain_data();
    void hostileRemarksStayPlain();

private:
    std::unique_ptr<PrivateSessionBus> m_bus;
    QByteArray m_address;
};

// The real window tells a private session bus's notification service stand-in.
class WatchNotesWindowTest : public QObject {
    Q_OBJECT
private slots:
    // initTestCase skips the whole class when no private bus can be made, and sets
    // DBUS_SESSION_BUS_ADDRESS before any window opens.
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void droppedAndBackPanelIsTold_data();
    void droppedAndBackPanelIsTold();

private:
    // Made in initTestCase and reset in cleanupTestCase, after the bus address is removed from the
    // environment.
    std::unique_ptr<PrivateSessionBus> m_bus;
};

class PanelMismatchPromptTest : public QObject {
    Q_OBJECT
private slots:
    void cleanup();
    void answers_data();
    void answers();
    void namesBothMachineCodesAsPlainText();
    void hostileMachineCodesStayPlain_data();
    void hostileMachineCodesStayPlain();
    void inBothLanguages_data();
    void inBothLanguages();
};

class PanelHistoryDialogTest : public QObject {
    Q_OBJECT
private slots:
    void cleanup();
    void newestFirstAndEmpty();
    void lastFiftyFromTheHistory();
    void inBothLanguages_data();
    void inBothLanguages();
};

class MonitorProgressLineTest : public QObject {
    Q_OBJECT
private slots:
    void cleanup();
    void stepTexts_data();
    void stepTexts();
    void cancelOncePerRoad_data();
    void cancelOncePerRoad();
    void escClosesTheWindowBetweenRoads();
    void inBothLanguages_data();
    void inBothLanguages();
};

class WatchTextsTest : public QObject {
    Q_OBJECT
private slots:
    void cleanup();
    void sameKeysAndPlaceholdersInBothLanguages();
    void dialogCaptionsInBothLanguages();
};

// init removes the history folder and lets MessageBox answer by itself. cleanup stops the
// answering, hides any tooltip and waits until no window is left.
class WatchWindowTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void passReachesHistoryCaptionAndSinceLine();
    void historyCommandShowsTheRowsChanges();
    void failedHistoryWriteIsToldOnce();
    // The held row exists only on Windows; the other two rows run everywhere.
    void historyFileFaultsLeaveTheWatchGoing_data();
    void historyFileFaultsLeaveTheWatchGoing();
    void deletedPanelLeavesTheCount();
    void droppedPanelIsToldAfterTwoPasses();
    void notificationsCheckBoxIsKept();
    void inBothLanguages_data();
    void inBothLanguages();
};
