// SPDX-License-Identifier: MIT
#include "DesktopTab.h"

#include "Facilities.h"

#include <QCheckBox>
#include <QSignalBlocker>

#include <exception>
#include <utility>

DesktopTab::DesktopTab(AutostartEntry entry, UserMessages& messages, QWidget* parent)
    : QWidget(parent), m_entry(std::move(entry)), m_messages(messages),
      m_startAtLogInBox(new QCheckBox(QStringLiteral("Start ORLNTF when I log in"), this)) {
    setObjectName(QStringLiteral("desktopTab"));
    m_startAtLogInBox->setObjectName(QStringLiteral("startAtLogInBox"));
    m_startAtLogInBox->setGeometry(16, 16, 320, 17);
    // Only the user's own clicks write or remove the entry; refresh() sets the box quietly.
    connect(m_startAtLogInBox, &QCheckBox::clicked, this, &DesktopTab::onStartAtLogInClicked);
    refresh();
}

void DesktopTab::refresh() {
    const QSignalBlocker blocker(m_startAtLogInBox);
    m_startAtLogInBox->setChecked(m_entry.isEnabled());
}

void DesktopTab::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    refresh();
}

void DesktopTab::onStartAtLogInClicked(bool checked) {
    try {
        QString error;
        const bool done = checked ? m_entry.enable(&error) : m_entry.disable(&error);
        if (!done)
            m_messages.showError(error);
    } catch (const std::exception& e) {
        m_messages.showError(QString::fromUtf8(e.what()));
    }
    // Whatever happened, the box tells what the desktop will do.
    refresh();
}
