/*
 * Declares the QtTest classes of the application suite. Each private slot is one test function,
 * run in declaration order, and init and cleanup run around every test when a class declares them.
 * A slot ending in _data fills the row table of the test with the same name, and that test then
 * runs once per row. Every class but TextConversionTest declares cleanup.
 */
#pragma once

#include <QObject>

/* Q_OBJECT is required so that moc lists the private slots that QTest runs. */
class MainWindowTest : public QObject {
    Q_OBJECT
private slots:
    void cleanup();
    void captionFromVersionIni_data();
    void captionFromVersionIni();
    void rowsInFileOrderWithColumnWidths();
    void clickRuleEnablesRowButtons();
    void firstPassColoursRowsByProbe();
    void legendShowsTwoSwatches();
    /* The rows give the Enter and Esc cases; the test runs once for each row. */
    void enterAndEscEndWithoutWritingTheList_data();
    void enterAndEscEndWithoutWritingTheList();
    void stopPollerDropsASlowPass();
    void closingDuringAPassEndsCleanly();
    void rowAddedDuringAPassWaitsForTheNext();
    void coloursFollowThePanel();
    void rowsRemovedDuringAPass();
};

class MonitorTest : public QObject {
    Q_OBJECT
private slots:
    /* init runs before each test, so state such as shown message keys starts empty for every test
       here. */
    void init();
    void cleanup();
    void linkedPanelStartsTheRemoteView();
    void remarkFallsBackToTheAddress();
    void zeroStatusIsNotLinked();
    void emptyMd5KeepsTheRecord();
    void researchMovesThePanel();
    void researchFindsNoMatch();
    void researchPromptCancelled();
    void researchSearchesTheStoredNetworkFirst();
    void promptAnswers_data();
    void promptAnswers();
    void anotherPanelAnswers_data();
    void anotherPanelAnswers();
    void endRunningRemoteViewEndsOnlyTheFirst();
};

class LanguageTest : public QObject {
    Q_OBJECT
private slots:
    void cleanup();
    void keysAndMissingKey();
    void dialogCaptionsReplaced();
    void concurrentLookups();
    void englishFromTheLocale();
};

class EditorTest : public QObject {
    Q_OBJECT
private slots:
    /* Resets the record of shown message keys before each editor test. */
    void init();
    void cleanup();
    void openingShowsThePresets();
    void remarkLimit();
    void ipFieldsTyping();
    void searchListsPanelsAndPicksOne();
    void searchFindingNothingAndRefusingClose();
    /* Each row sets how many panels a search finds against an already filled table. */
    void panelLimitOnAddAll_data();
    void panelLimitOnAddAll();
    void okLinksThePanel();
    void addCommand();
    void addAllSkipsListedAndRepeated();
    void addAtTheLimit_data();
    void addAtTheLimit();
    void secondSearchReplacesTheFirst();
    void editCommand();
    void deleteCommand();
    void endToEnd();
    void networkDropDownWithTwoNetworks();
    void noNetworkToSearch();
    void endsAtOnceAtEveryMoment_data();
    void endsAtOnceAtEveryMoment();
};

/* TextConversionTest has no init or cleanup, so nothing is reset between its rows. */
class TextConversionTest : public QObject {
    Q_OBJECT
private slots:
    void narrowFollowsTheLocale_data();
    void narrowFollowsTheLocale();
};

class ResponsivenessTest : public QObject {
    Q_OBJECT
private slots:
    /* These tests start from fresh state, as timing is measured. */
    void init();
    void cleanup();
    void monitorAgainstAPanel_data();
    void monitorAgainstAPanel();
    void clicksDuringTheRoadChangeNothing();
    void editorLinksKeepAnswering_data();
    void editorLinksKeepAnswering();
    void deleteAndCloseDoNotWaitForAProbe_data();
    void deleteAndCloseDoNotWaitForAProbe();
};

class FaultTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void failedSaveIsReported_data();
    void failedSaveIsReported();
    void cancelledEditWritesNothing();
    void panelLimitCountsOnlyNewPanels_data();
    void panelLimitCountsOnlyNewPanels();
    void addressChangeWithoutLinkClearsIdentity();
    void researchRefusesAnotherRowsAddress();
    void unsafeIdentityIsRefused_data();
    void unsafeIdentityIsRefused();
    void failuresToStartAreReported_data();
    void failuresToStartAreReported();
    void focusReturnsToTheTable();
    void pollerStaysStoppedDuringTheRoad();
};

class LooksTest : public QObject {
    Q_OBJECT
private slots:
    void cleanup();
    void inBothLanguages_data();
    void inBothLanguages();
    void editorWithTwoNetworks_data();
    void editorWithTwoNetworks();
};

/* One data row for each step at which a monitor can be cancelled. */
class MonitorCancelTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void cancelAtEachStep_data();
    void cancelAtEachStep();
};
