// SPDX-License-Identifier: MIT
#include "app/TrayIcon.h"

#include "app/TrayHost.h"

TrayIcon::TrayIcon(std::vector<std::unique_ptr<TrayHost>> hosts, QObject* parent) : QObject(parent) {
    setObjectName(QStringLiteral("TrayIcon"));
    for (std::unique_ptr<TrayHost>& owned : hosts) {
        TrayHost* host = owned.release();
        host->setParent(this);
        m_hosts << host;
        host->setPicture(m_looks.picture());
        host->setToolTip(m_looks.shownHint());
        host->setNeedsAttention(m_looks.needsAttention());
        connect(host, &TrayHost::availableChanged, this, &TrayIcon::chooseHost);
        connect(host, &TrayHost::clicked, this, [this] {
            qCDebug(lcTray) << "click";
            Q_EMIT clicked();
        });
        connect(host, &TrayHost::doubleClicked, this, [this] {
            qCDebug(lcTray) << "double click";
            Q_EMIT doubleClicked();
        });
        connect(host, &TrayHost::pointerEntered, this, [this] {
            qCDebug(lcTray) << "mouse enter";
            Q_EMIT pointerEntered();
        });
        connect(host, &TrayHost::menuRequested, this, &TrayIcon::menuRequested);
    }
    // Every tray keeps the current picture and hint, ready for when it shows the icon.
    connect(&m_looks, &TrayLooks::pictureChanged, this, [this](const QString& name) {
        qCDebug(lcTray).noquote() << "picture" << (name.isEmpty() ? QStringLiteral("(blank)") : name);
        for (TrayHost* host : std::as_const(m_hosts))
            host->setPicture(name);
    });
    connect(&m_looks, &TrayLooks::attentionChanged, this, [this](bool on) {
        for (TrayHost* host : std::as_const(m_hosts))
            host->setNeedsAttention(on);
    });
    connect(&m_looks, &TrayLooks::hintChanged, this, [this](const QString& hint) {
        qCDebug(lcTray).noquote() << "hint" << hint;
        for (TrayHost* host : std::as_const(m_hosts))
            host->setToolTip(hint);
    });
}

TrayIcon::~TrayIcon() {
    remove();
}

void TrayIcon::setMenu(QMenu& menu) {
    for (TrayHost* host : std::as_const(m_hosts))
        host->setMenu(menu);
}

void TrayIcon::activate() {
    m_inTray = true;
    qCDebug(lcTray).noquote() << "in the tray, hint" << m_looks.shownHint();
    for (TrayHost* host : std::as_const(m_hosts))
        host->start();
    chooseHost();
}

// The first tray that is there, once every tray before it has answered.
void TrayIcon::chooseHost() {
    if (!m_inTray)
        return;
    TrayHost* chosen = nullptr;
    for (TrayHost* host : std::as_const(m_hosts)) {
        if (!host->known())
            break;
        if (host->available()) {
            chosen = host;
            break;
        }
    }
    if (chosen == m_shown)
        return;
    if (m_shown) {
        m_shown->setPointerWatch(false);
        m_shown->hide();
    }
    m_shown = chosen;
    if (m_shown) {
        m_shown->setPointerWatch(m_watching);
        m_shown->show();
    }
}

void TrayIcon::setPointerWatch(bool on) {
    if (on != m_watching)
        qCDebug(lcTray) << (on ? "sound playing, watching the pointer" : "sound stopped");
    m_watching = on;
    if (m_shown)
        m_shown->setPointerWatch(on);
}

void TrayIcon::remove() {
    m_inTray = false;
    if (m_shown)
        m_shown->setPointerWatch(false);
    m_shown = nullptr;
    for (TrayHost* host : std::as_const(m_hosts))
        host->hide();
}

bool TrayIcon::inATray() const {
    return m_shown && m_shown->present();
}

QPoint TrayIcon::menuAnchor() const {
    return m_shown ? m_shown->menuAnchor() : TrayHost::pointerWhereKnown();
}
