// SPDX-License-Identifier: MIT
#include "DesktopTab.h"

#include "Facilities.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QSignalBlocker>

#include <exception>
#include <utility>

DesktopTab::DesktopTab(AutostartEntry entry, UserMessages& messages, QWidget* parent)
    : QWidget(parent), m_entry(std::move(entry)), m_messages(messages), m_startAtLogInBox(nullptr) {
    setObjectName(QStringLiteral("desktopTab"));
    // Laid out as the other tabs are: a captioned group at the top.
    auto* group = new QGroupBox(QStringLiteral("Desktop Session"), this);
    group->setObjectName(QStringLiteral("desktopSessionGroup"));
    group->setGeometry(4, 2, 354, 48);
    m_startAtLogInBox = new QCheckBox(QStringLiteral("Start ORLNTF when I log in"), group);
    m_startAtLogInBox->setObjectName(QStringLiteral("startAtLogInBox"));
    m_startAtLogInBox->setGeometry(10, 22, 330, 17);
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
