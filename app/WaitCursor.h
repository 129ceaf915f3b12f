/*
 * Pairs one setOverrideCursor with at most one restoreOverrideCursor, so Qt's override-cursor
 * stack stays balanced whether end() is called once, twice or never.
 */
#pragma once

#include <QApplication>

// Shows the wait cursor until end() or destruction.
class WaitCursor final {
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { end(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

    void end() {
        if (m_shown)
            QApplication::restoreOverrideCursor();
        m_shown = false;
    }

private:
    // Starts true because the constructor always pushes the cursor.
    bool m_shown = true;
};
