// SPDX-License-Identifier: MIT
#include "app/TrayHost.h"

#include <QCursor>
#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QPixmap>
#include <QStyleHints>

// Silent unless the logging rules turn it on.
Q_LOGGING_CATEGORY(lcTray, "orlntf.tray", QtCriticalMsg)

namespace {
TrayHost::Timers withRealTimers(TrayHost::Timers timers) {
    if (!timers.clickWait)
        timers.clickWait = std::make_unique<QtStepTimer>(true, QStringLiteral("TrayClickWait"));
    if (!timers.pointerPoll)
        timers.pointerPoll = std::make_unique<QtStepTimer>(false, QStringLiteral("TrayPointerPoll"));
    return timers;
}
} // namespace

TrayHost::TrayHost(bool locatable, Timers timers, QObject* parent)
    : QObject(parent), m_timers(withRealTimers(std::move(timers))),
      m_clicks(*m_timers.clickWait, *m_timers.pointerPoll, *this, locatable) {
    m_clock.start();
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        QStyleHints* hints = QGuiApplication::styleHints();
        m_clicks.setDoubleClickInterval(hints->mouseDoubleClickInterval());
        connect(hints, &QStyleHints::mouseDoubleClickIntervalChanged, this,
                [this](int interval) { m_clicks.setDoubleClickInterval(interval); });
    }
    connect(&m_clicks, &TrayClicks::clicked, this, &TrayHost::clicked);
    connect(&m_clicks, &TrayClicks::doubleClicked, this, &TrayHost::doubleClicked);
    connect(&m_clicks, &TrayClicks::pointerEntered, this, &TrayHost::pointerEntered);
}

TrayHost::~TrayHost() = default;

void TrayHost::setMenu(QMenu& menu) {
    Q_UNUSED(menu);
}

QPoint TrayHost::menuAnchor() const {
    return pointerWhereKnown();
}

QPoint TrayHost::pointer() const {
    return QCursor::pos();
}

QPoint TrayHost::pointerWhereKnown() {
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        return {};
    return QCursor::pos();
}

QIcon TrayHost::picture(const QString& name) {
    static QHash<QString, QIcon> cache;
    const QString key = name.toUpper();
    auto found = cache.constFind(key);
    if (found != cache.constEnd())
        return *found;
    const QString path = QStringLiteral(":/icons/") + key;
    QIcon icon;
    if (!key.isEmpty() && QFile::exists(path)) {
        icon = QIcon(path);
    } else {
        QPixmap blank(32, 32);
        blank.fill(Qt::transparent);
        icon = QIcon(blank);
    }
    cache.insert(key, icon);
    return icon;
}
