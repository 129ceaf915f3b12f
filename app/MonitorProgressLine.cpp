/*
 * Shows the step a Monitor or re-search road is at, with a Cancel button, and turns a Cancel click
 * or Esc into a single cancelRequested signal. Each show call sets the label's text and makes the
 * line visible. cancel disables the button, so a road gets at most one request. finish hides the
 * line, clears its text and enables Cancel again for the next road.
 */
#include "MonitorProgressLine.h"

#include <LanguageAPI.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QShortcut>
#include <QStringList>

namespace {

// Maps each step to its language key. Searching, and any value outside the enum, reach the final
// return.
QString stepKey(MonitorProgressLine::Step step) {
    switch (step) {
    case MonitorProgressLine::Step::Probing:
        return QStringLiteral("STR_290060");
    case MonitorProgressLine::Step::ReadingIdentity:
        return QStringLiteral("STR_290061");
    case MonitorProgressLine::Step::Pictures:
        return QStringLiteral("STR_290062");
    case MonitorProgressLine::Step::StartingViewer:
        return QStringLiteral("STR_290063");
    case MonitorProgressLine::Step::Searching:
        break;
    }
    return QStringLiteral("STR_290064");
}

} // namespace

MonitorProgressLine::MonitorProgressLine(QWidget* parent) : QWidget(parent) {
    m_step = new QLabel(this);
    // The control id becomes the widget's object name, so the control can be found by that number.
    m_step->setObjectName(QString::number(IdStep));
    // Plain text, so a step's text is never read as rich-text markup.
    m_step->setTextFormat(Qt::PlainText);
    m_cancel = new QPushButton(LA_GetString(QStringLiteral("STR_290065")), this);
    m_cancel->setObjectName(QString::number(IdCancel));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_step, 1);
    layout->addWidget(m_cancel);
    connect(m_cancel, &QPushButton::clicked, this, &MonitorProgressLine::cancel);
    // Only while the line shows: otherwise Esc keeps closing the window.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &MonitorProgressLine::cancel);
    // Stays hidden until the first step is shown.
    hide();
}

void MonitorProgressLine::showStep(Step step) {
    // The picture step's text takes a count and a size, so it starts at 0 files and 0 bytes.
    if (step == Step::Pictures)
        showPictures(0, 0);
    else
        showText(LA_GetString(stepKey(step)));
}

void MonitorProgressLine::showPictures(int files, qint64 bytes) {
    // The lowest-numbered placeholder of the key's text gets the file count, and the next one gets
    // the worded size.
    showText(LA_GetString(stepKey(Step::Pictures)).arg(files).arg(dataSizeText(bytes)));
}

void MonitorProgressLine::finish() {
    hide();
    m_step->clear();
    m_cancel->setEnabled(true);
}

QString MonitorProgressLine::dataSizeText(qint64 bytes) {
    static const QStringList unitKeys{QStringLiteral("STR_290071"), QStringLiteral("STR_290072"),
                                      QStringLiteral("STR_290073")};
    // Below 1024 the byte count is written whole, with its own key.
    if (bytes < 1024)
        return LA_GetString(QStringLiteral("STR_290070")).arg(bytes);
    double size = double(bytes) / 1024;
    qsizetype unit = 0;
    // The size is divided again only while a larger unit is left, so any value past the last unit
    // stays in that unit. For example, 3,450,000 bytes gives 3369.14 KiB, then 3.29 with unit
    // index 1, and is printed as "3.29".
    for (; size >= 1024 && unit + 1 < unitKeys.size(); ++unit)
        size /= 1024;
    // Digits the same in both languages; only the unit's word is translated.
    return LA_GetString(unitKeys[unit]).arg(QLocale::c().toString(size, 'f', 2));
}

QString MonitorProgressLine::stepText() const {
    return m_step->text();
}

void MonitorProgressLine::showText(const QString& text) {
    m_step->setText(text);
    show();
}

void MonitorProgressLine::cancel() {
    // One request per road: a second click has nothing more to end.
    if (!isVisible() || !m_cancel->isEnabled())
        return;
    // Stays disabled until finish enables it again, so a click and Esc together still emit only
    // once.
    m_cancel->setEnabled(false);
    emit cancelRequested();
}
