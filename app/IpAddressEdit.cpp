/*
 * Edits an address as four frameless line edits, each held to 0–255 by one shared validator.
 * resizeEvent lays the fields out with room between them, and paintEvent draws the line-edit frame
 * and the dots there. The widget filters its fields' key presses to move focus on a dot, or on
 * Backspace at a field's start. A third digit typed moves on through textEdited. fields, text,
 * setFields and setAddress convert between the fields and numbers.
 */
#include "IpAddressEdit.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QRegularExpressionValidator>
#include <QStyle>
#include <QStyleOptionFrame>

IpAddressEdit::IpAddressEdit(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::StrongFocus);
    auto* validator = new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("^(25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9]?[0-9])?$")), this);
    for (std::size_t i = 0; i < m_fields.size(); ++i) {
        auto* edit = new QLineEdit(this);
        edit->setFrame(false);
        edit->setAlignment(Qt::AlignCenter);
        edit->setMaxLength(3);
        edit->setValidator(validator);
        edit->installEventFilter(this);
        connect(edit, &QLineEdit::textEdited, this, [this, i](const QString& text) {
            // This reacts to textEdited, which only typing emits, not setText, so setFields never
            // moves focus. The last field has nowhere to move on to.
            if (text.size() == 3 && i + 1 < m_fields.size())
                focusField(static_cast<int>(i) + 1, false);
        });
        m_fields[i] = edit;
    }
    // Focus given to the widget goes to the first field.
    setFocusProxy(m_fields[0]);
}

std::array<int, 4> IpAddressEdit::fields() const {
    std::array<int, 4> values{};
    for (std::size_t i = 0; i < m_fields.size(); ++i)
        values[i] = m_fields[i]->text().toInt();
    return values;
}

void IpAddressEdit::setFields(const std::array<int, 4>& values) {
    for (std::size_t i = 0; i < m_fields.size(); ++i)
        m_fields[i]->setText(QString::number(values[i] & 0xff));
}

void IpAddressEdit::setAddress(std::uint32_t hostOrder) {
    // Each shift brings one byte down and setFields' mask drops the rest: 0xC0A80001 gives 192,
    // 168, 0, 1.
    setFields({static_cast<int>(hostOrder >> 24), static_cast<int>(hostOrder >> 16), static_cast<int>(hostOrder >> 8),
               static_cast<int>(hostOrder)});
}

QString IpAddressEdit::text() const {
    const std::array<int, 4> f = fields();
    return QStringLiteral("%1.%2.%3.%4").arg(f[0]).arg(f[1]).arg(f[2]).arg(f[3]);
}

int IpAddressEdit::indexOf(QObject* field) const {
    for (std::size_t i = 0; i < m_fields.size(); ++i)
        if (m_fields[i] == field)
            return static_cast<int>(i);
    return -1;
}

void IpAddressEdit::focusField(int index, bool atEnd) {
    QLineEdit* edit = m_fields[static_cast<std::size_t>(index)];
    edit->setFocus();
    if (atEnd)
        edit->setCursorPosition(static_cast<int>(edit->text().size()));
    else
        edit->selectAll();
}

bool IpAddressEdit::eventFilter(QObject* watched, QEvent* event) {
    const int index = indexOf(watched);
    if (index < 0 || event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    QLineEdit* edit = m_fields[static_cast<std::size_t>(index)];
    const bool dot = key->text() == QLatin1String(".");
    if (dot) {
        // A dot in an empty field or in the last field is eaten and does nothing, so it never
        // reaches the field's text.
        if (index < 3 && !edit->text().isEmpty())
            focusField(index + 1, false);
        return true;
    }
    // This needs the cursor at the start and no selection, so Backspace still deletes inside a
    // field. In field 0 it passes on to the edit.
    if (key->key() == Qt::Key_Backspace && edit->cursorPosition() == 0 && !edit->hasSelectedText() && index > 0) {
        focusField(index - 1, true);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void IpAddressEdit::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const int frame = 2;
    const int dotWidth = fontMetrics().horizontalAdvance(QLatin1Char('.')) + 4;
    // The width left after two frame edges and three dot gaps is split four ways: 200 px with 8 px
    // dots gives (200-4-24)/4 = 43.
    const int fieldWidth = (width() - 2 * frame - 3 * dotWidth) / 4;
    for (std::size_t i = 0; i < m_fields.size(); ++i)
        m_fields[i]->setGeometry(frame + static_cast<int>(i) * (fieldWidth + dotWidth), frame, fieldWidth,
                                 height() - 2 * frame);
}

void IpAddressEdit::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QStyleOptionFrame frame;
    frame.initFrom(this);
    frame.lineWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &frame, this);
    frame.midLineWidth = 0;
    frame.state |= QStyle::State_Sunken;
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &frame, &painter, this);
    painter.setPen(palette().color(QPalette::Text));
    // Each dot is centred in the gap between one field's right edge and the next field's left
    // edge.
    for (std::size_t i = 0; i + 1 < m_fields.size(); ++i) {
        const QRect field = m_fields[i]->geometry();
        painter.drawText(
            QRect(field.right() + 1, field.top(), m_fields[i + 1]->x() - field.right() - 1, field.height()),
            Qt::AlignCenter, QStringLiteral("."));
    }
}
