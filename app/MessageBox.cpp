#include "MessageBox.h"

#include <LanguageAPI.h>

#include <QApplication>
#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>

#include <deque>

namespace {
// Room for the icon and the buttons of a title bar beside the title.
constexpr int kTitleBarButtonsWidth = 160;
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
    information(parent, key, std::nullopt);
}

void MessageBox::information(QWidget* parent, const QString& key, const std::optional<QString>& argument) {
    if (g_answering) {
        nextAnswer(key, Ok);
        return;
    }
    const QString text = argument ? LA_GetString(key).arg(*argument) : LA_GetString(key);
    QMessageBox box(QMessageBox::NoIcon, QString(), text, QMessageBox::Ok, parent);
    // A file name or a system's reason is shown as written.
    if (argument)
        box.setTextFormat(Qt::PlainText);
    fitTitle(box);
    box.exec();
}

bool MessageBox::question(QWidget* parent, const QString& key) {
    if (g_answering)
        return nextAnswer(key, Yes) == Yes;
    QMessageBox box(QMessageBox::Question, QString(), LA_GetString(key), QMessageBox::Yes | QMessageBox::No, parent);
    fitTitle(box);
    return box.exec() == QMessageBox::Yes;
}

void MessageBox::fitTitle(QMessageBox& box) {
    // The platform's default caption, the program's name, whole: a short text
    // makes a box so narrow that the title bar elides it.
    box.setWindowTitle(QApplication::applicationDisplayName());
    const int titleWidth = box.fontMetrics().horizontalAdvance(box.windowTitle()) + kTitleBarButtonsWidth;
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
        grid->addItem(new QSpacerItem(titleWidth, 0, QSizePolicy::Minimum, QSizePolicy::Minimum), grid->rowCount(), 0,
                      1, grid->columnCount());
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
