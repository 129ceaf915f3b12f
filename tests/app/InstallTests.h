/*
 * Declares three Qt Test classes whose private slots QTest runs as test functions; each _data slot
 * supplies the rows for the slot of the same name, and ListFileLocationTest's init and cleanup
 * bracket each of its tests.
 */
#pragma once

#include <QObject>

class ListFileLocationTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void whereTheListLives_data();
    void whereTheListLives();
    void userFolderFollowsXdgDataHome();
    void addedPanelSurvivesARestart();
    void versionFileWrittenOnlyInAWritableCopy_data();
    void versionFileWrittenOnlyInAWritableCopy();
};

class LanguageFolderTest : public QObject {
    Q_OBJECT
private slots:
    void besideTheProgramThenInstalled_data();
    void besideTheProgramThenInstalled();
};

class ProgramIconTest : public QObject {
    Q_OBJECT
private slots:
    void drawnFromTheSvgFile();
};
