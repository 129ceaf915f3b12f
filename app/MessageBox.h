#pragma once

#include <QString>
#include <QStringList>

#include <optional>

class QMessageBox;
class QWidget;

// Every message of the program goes through here: the text of a language key
// with an OK button, or Yes and No. Tests switch on answering, so that no box
// is shown: each box then takes the next queued answer (OK or Yes when none is
// queued) and its text is recorded.
class MessageBox final {
public:
    enum Answer { Ok, Yes, No };

    static void information(QWidget* parent, const QString& key);
    // The key's text with its %1 filled in.
    static void information(QWidget* parent, const QString& key, const std::optional<QString>& argument);
    static bool question(QWidget* parent, const QString& key);

    static void setAnswering(bool answering);
    static void queueAnswer(Answer answer);
    static QStringList shownKeys();
    static void clearShown();

    // Gives the box the program's name as title and room to show it whole.
    static void fitTitle(QMessageBox& box);

private:
    static Answer nextAnswer(const QString& key, Answer fallback);
};
