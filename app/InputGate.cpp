/*
 * While closed, the gate drops input for one window by filtering every event of the application.
 * close and open are no-ops when repeated, and the destructor opens, so the filter and the wait
 * cursor end with the gate.
 */
#include "InputGate.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

InputGate::InputGate(QWidget* window) : QObject(window), m_window(window) {}

InputGate::~InputGate() {
    open();
}

void InputGate::close() {
    if (m_closed)
        return;
    m_closed = true;
    // It is installed on qApp, so it sees events for every widget, not only those of the window.
    qApp->installEventFilter(this);
    m_window->setCursor(Qt::WaitCursor);
}

void InputGate::open() {
    if (!m_closed)
        return;
    m_closed = false;
    qApp->removeEventFilter(this);
    m_window->unsetCursor();
}

bool InputGate::eventFilter(QObject* watched, QEvent* event) {
    auto* widget = qobject_cast<QWidget*>(watched);
    // Widgets in other top-level windows, such as message boxes, get their input as usual.
    if (!widget || widget->window() != m_window)
        return false;
    if (m_through && (widget == m_through || m_through->isAncestorOf(widget)))
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::ContextMenu:
        return true;
    // Close is ignored as well as eaten, so the close box does not shut the window while the gate
    // is closed.
    case QEvent::Close:
        event->ignore();
        return true;
    default:
        return false;
    }
}
