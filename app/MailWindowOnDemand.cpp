// SPDX-License-Identifier: MIT
#include "app/MailWindowOnDemand.h"

#include "mailwin/NewMailWindow.h"

// Builds the window through the factory on the first showInFront() and reuses it from then on;
// before that, hide() does nothing and setHeading() only stores the text for made() to apply.
MailWindowOnDemand::MailWindowOnDemand(Factory make, QObject* parent)
    : QObject(parent), m_make(std::move(make)) {}

MailWindowOnDemand::~MailWindowOnDemand() = default;

NewMailWindow& MailWindowOnDemand::made() {
    if (!m_window) {
        m_window = m_make();
        if (m_heading)
            m_window->setHeading(*m_heading);
        // Connected once, when the window is made, so showing it repeatedly does not repeat the
        // signals passed on.
        connect(m_window.get(), &NewMailWindow::deleteFinished, this, &MailWindowOnDemand::deleteFinished);
        connect(m_window.get(), &NewMailWindow::shown, this, &MailWindowOnDemand::shown);
    }
    return *m_window;
}

void MailWindowOnDemand::showInFront() {
    NewMailWindow& window = made();
    // Whoever asks to see the list finds at least its first message marked.
    window.markFirstRow();
    window.show();
    window.raise();
    window.activateWindow();
}

void MailWindowOnDemand::hide() {
    if (m_window)
        m_window->hide();
}

void MailWindowOnDemand::setHeading(const QString& heading) {
    if (m_window)
        m_window->setHeading(heading);
    else
        m_heading = heading;
}
