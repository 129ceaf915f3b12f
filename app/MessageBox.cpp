#include "MessageBox.h"

#include <LanguageAPI.h>

#include <QMessageBox>

#include <deque>

namespace {
bool g_answering = false;
std::deque<MessageBox::Answer> g_answers;
QStringList g_shown;
} // namespace

MessageBox::Answer MessageBox::nextAnswer(const QString& key, Answer fallback) {
    g_shown << key;
    if (g_answers.empty())
        return fallback;
    Answer answer = g_answers.front();
    g_answers.pop_front();
    return answer;
}

void MessageBox::information(QWidget* parent, const QString& key) {
    if (g_answering) {
        nextAnswer(key, Ok);
        return;
    }
    QMessageBox box(QMessageBox::NoIcon, QString(), LA_GetString(key), QMessageBox::Ok, parent);
    box.exec();
}

bool MessageBox::question(QWidget* parent, const QString& key) {
    if (g_answering)
        return nextAnswer(key, Yes) == Yes;
    QMessageBox box(QMessageBox::Question, QString(), LA_GetString(key), QMessageBox::Yes | QMessageBox::No, parent);
    return box.exec() == QMessageBox::Yes;
}

void MessageBox::setAnswering(bool answering) {
    g_answering = answering;
    g_answers.clear();
}

void MessageBox::queueAnswer(Answer answer) {
    g_answers.push_back(answer);
}

QStringList MessageBox::shownKeys() {
    return g_shown;
}

void MessageBox::clearShown() {
    g_shown.clear();
}
