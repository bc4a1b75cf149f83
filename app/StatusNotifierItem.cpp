// SPDX-License-Identifier: MIT
#include "app/StatusNotifierItem.h"

#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QLoggingCategory>

// Offers a tray item over D-Bus in two stages: start() asks whether a watcher with a host is there
// and reports the answer through usableChanged(), and publish() puts the object and its bus name
// up and registers them. The answers arrive later through the event loop, and flags carry the
// state between them, so a watcher that answers after publish() still gets the item. The adaptor
// reads its values from the item, passes its changes on as bus signals and turns the host's clicks
// into the item's signals.
Q_DECLARE_LOGGING_CATEGORY(lcTray)

// The org.kde.StatusNotifierItem interface of the item's object.
class StatusNotifierItemAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierItem")
    Q_PROPERTY(QString Category READ category)
    Q_PROPERTY(QString Id READ id)
    Q_PROPERTY(QString Title READ title)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(int WindowId READ windowId)
    Q_PROPERTY(QString IconThemePath READ empty)
    Q_PROPERTY(QString IconName READ empty)
    Q_PROPERTY(SniPixmapList IconPixmap READ iconPixmap)
    Q_PROPERTY(QString OverlayIconName READ empty)
    Q_PROPERTY(SniPixmapList OverlayIconPixmap READ noPixmaps)
    Q_PROPERTY(QString AttentionIconName READ empty)
    Q_PROPERTY(SniPixmapList AttentionIconPixmap READ iconPixmap)
    Q_PROPERTY(QString AttentionMovieName READ empty)
    Q_PROPERTY(SniToolTip ToolTip READ toolTip)
    Q_PROPERTY(QString IconAccessibleDesc READ accessibleDescription)
    Q_PROPERTY(QString AttentionAccessibleDesc READ accessibleDescription)
    Q_PROPERTY(bool ItemIsMenu READ itemIsMenu)
    Q_PROPERTY(QDBusObjectPath Menu READ menu)
public:
    // The item owns the adaptor as its parent and so outlives its use of m_item.
    explicit StatusNotifierItemAdaptor(StatusNotifierItem* item) : QDBusAbstractAdaptor(item), m_item(item) {
        connect(item, &StatusNotifierItem::newIcon, this, &StatusNotifierItemAdaptor::NewIcon);
        // The attention picture is the picture itself: the icon blinks on its own.
        connect(item, &StatusNotifierItem::newIcon, this, &StatusNotifierItemAdaptor::NewAttentionIcon);
        connect(item, &StatusNotifierItem::newToolTip, this, &StatusNotifierItemAdaptor::NewToolTip);
        connect(item, &StatusNotifierItem::newStatus, this, &StatusNotifierItemAdaptor::NewStatus);
    }
    QString category() const { return m_item->category(); }
    QString id() const { return m_item->id(); }
    QString title() const { return m_item->title(); }
    QString status() const { return m_item->status(); }
    int windowId() const { return 0; }
    QString empty() const { return QString(); }
    SniPixmapList iconPixmap() const { return m_item->pixmaps(); }
    SniPixmapList noPixmaps() const { return {}; }
    SniToolTip toolTip() const { return m_item->toolTip(); }
    QString accessibleDescription() const { return m_item->accessibleDescription(); }
    // False tells the host that the item has an action of its own, so a plain click calls Activate
    // instead of opening the menu.
    bool itemIsMenu() const { return false; }
    QDBusObjectPath menu() const {
        return QDBusObjectPath(QString::fromLatin1(StatusNotifierItem::MenuPath));
    }

public Q_SLOTS:
    void Activate(int x, int y) { Q_EMIT m_item->activateRequested(QPoint(x, y)); }
    void SecondaryActivate(int x, int y) { Q_EMIT m_item->secondaryActivateRequested(QPoint(x, y)); }
    void ContextMenu(int x, int y) { Q_EMIT m_item->contextMenuRequested(QPoint(x, y)); }
    // Accepted without effect, so a host that sends it gets a normal answer and not an error.
    void Scroll(int delta, const QString& orientation) {
        Q_UNUSED(delta);
        Q_UNUSED(orientation);
    }

Q_SIGNALS:
    void NewTitle();
    void NewIcon();
    void NewAttentionIcon();
    void NewOverlayIcon();
    void NewToolTip();
    void NewStatus(const QString& status);

private:
    StatusNotifierItem* m_item;
};

// The process id keeps the names of several programs apart: process 4321 uses
// "org.kde.StatusNotifierItem-4321-1". The name is only composed here and taken in publish().
StatusNotifierItem::StatusNotifierItem(const QDBusConnection& bus, QObject* parent)
    : QObject(parent), m_bus(bus),
      m_serviceName(
          QStringLiteral("org.kde.StatusNotifierItem-%1-1").arg(QCoreApplication::applicationPid())) {
    registerTrayDBusTypes();
    new StatusNotifierItemAdaptor(this);
}

StatusNotifierItem::~StatusNotifierItem() {
    withdraw();
}

void StatusNotifierItem::start() {
    if (m_started || !m_bus.isConnected()) {
        // Without a bus no answer will ever come, so the listener is told at once, and only once.
        // m_started stays false, so a later start() can try again.
        if (!m_bus.isConnected() && !m_known) {
            m_known = true;
            Q_EMIT usableChanged(false);
        }
        return;
    }
    m_started = true;
    // Watching the owner covers a watcher that appears, one that leaves and one that is replaced.
    m_watcherWatch = new QDBusServiceWatcher(QString::fromLatin1(WatcherService), m_bus,
                                             QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(m_watcherWatch, &QDBusServiceWatcher::serviceOwnerChanged, this,
            &StatusNotifierItem::watcherOwnerChanged);
    // A host that comes to a watcher already there.
    m_bus.connect(QString(), QString::fromLatin1(WatcherPath), QString::fromLatin1(WatcherInterface),
                  QStringLiteral("StatusNotifierHostRegistered"), this, SLOT(hostRegistered()));
    // Asked after both subscriptions are made, so a watcher or host that turns up in the meantime
    // is not missed.
    askWatcher();
}

// One round trip answers both questions: an error means no watcher.
void StatusNotifierItem::askWatcher() {
    QDBusMessage get = QDBusMessage::createMethodCall(
        QString::fromLatin1(WatcherService), QString::fromLatin1(WatcherPath),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << QString::fromLatin1(WatcherInterface) << QStringLiteral("IsStatusNotifierHostRegistered");
    // The call does not block; after 5000 milliseconds without an answer it ends with an error,
    // which counts as no watcher.
    auto* call = new QDBusPendingCallWatcher(m_bus.asyncCall(get, 5000), this);
    connect(call, &QDBusPendingCallWatcher::finished, this, &StatusNotifierItem::watcherAnswered);
}

void StatusNotifierItem::watcherAnswered(QDBusPendingCallWatcher* call) {
    // The call object is sending this very signal, so it can only be deleted later.
    call->deleteLater();
    const QDBusPendingReply<QDBusVariant> reply = *call;
    m_watcherPresent = !reply.isError();
    const bool host = m_watcherPresent && reply.value().variant().toBool();
    qCDebug(lcTray) << "status notifier watcher" << (m_watcherPresent ? "present" : "absent") << "host"
                    << host;
    // A watcher that has restarted knows nothing of an item published earlier, so it is registered
    // again.
    if (m_watcherPresent && m_published)
        registerWithWatcher();
    // Once shown through a watcher, the item stays with it while it is there.
    setUsable(host || (m_usable && m_watcherPresent));
}

void StatusNotifierItem::watcherOwnerChanged(const QString&, const QString&, const QString& newOwner) {
    // An empty owner means the name was given up. The item stays published, ready to be registered
    // when a new watcher answers.
    if (newOwner.isEmpty()) {
        qCDebug(lcTray) << "status notifier watcher gone";
        m_watcherPresent = false;
        setUsable(false);
        return;
    }
    askWatcher();
}

// A host came to the watcher: the tray side publishes the item, which
// registers it.
void StatusNotifierItem::hostRegistered() {
    m_watcherPresent = true;
    setUsable(true);
}

// The first answer is sent even if it equals the initial value, since the listener waits for it;
// after that only changes are. The answers false, false, true send false and then true.
void StatusNotifierItem::setUsable(bool usable) {
    const bool first = !m_known;
    m_known = true;
    if (usable == m_usable && !first)
        return;
    m_usable = usable;
    Q_EMIT usableChanged(usable);
}

// May be called again: a published item is only registered anew. The object goes up before the
// name, so whoever finds the name finds the object too. Without a watcher the registration waits
// for watcherAnswered().
void StatusNotifierItem::publish() {
    if (!m_published) {
        if (!m_bus.registerObject(QString::fromLatin1(ItemPath), this, QDBusConnection::ExportAdaptors))
            qCWarning(lcTray) << "cannot put the tray item on the session bus";
        if (!m_bus.registerService(m_serviceName))
            qCWarning(lcTray) << "cannot take the bus name" << m_serviceName;
        m_published = true;
    }
    if (m_watcherPresent)
        registerWithWatcher();
}

// Takes things down in the reverse order of publish(), the name first. The destructor calls it as
// well, so it must do nothing for an item that is not published.
void StatusNotifierItem::withdraw() {
    if (!m_published)
        return;
    m_published = false;
    m_bus.unregisterService(m_serviceName);
    m_bus.unregisterObject(QString::fromLatin1(ItemPath));
}

void StatusNotifierItem::registerWithWatcher() {
    QDBusMessage reg = QDBusMessage::createMethodCall(
        QString::fromLatin1(WatcherService), QString::fromLatin1(WatcherPath),
        QString::fromLatin1(WatcherInterface), QStringLiteral("RegisterStatusNotifierItem"));
    reg << m_serviceName;
    auto* call = new QDBusPendingCallWatcher(m_bus.asyncCall(reg, 5000), this);
    // The result is only logged; a failure changes neither m_published nor m_usable.
    connect(call, &QDBusPendingCallWatcher::finished, this, [](QDBusPendingCallWatcher* c) {
        c->deleteLater();
        if (c->isError())
            qCDebug(lcTray) << "registering with the status notifier watcher failed:" << c->error().name();
        else
            qCDebug(lcTray) << "registered with the status notifier watcher";
    });
}

// Unlike the tooltip, pictures are not compared with the old ones, so each call on a published
// item is announced. Before publishing they are only kept, and the host reads them as a property
// later.
void StatusNotifierItem::setPixmaps(const SniPixmapList& pixmaps) {
    m_pixmaps = pixmaps;
    if (m_published)
        Q_EMIT newIcon();
}

void StatusNotifierItem::setToolTip(const QString& text) {
    if (text == m_toolTip)
        return;
    m_toolTip = text;
    if (m_published)
        Q_EMIT newToolTip();
}

void StatusNotifierItem::setNeedsAttention(bool on) {
    if (on == m_needsAttention)
        return;
    // Stored before status() is read for the signal, so the host is told the state after the
    // change.
    m_needsAttention = on;
    if (m_published)
        Q_EMIT newStatus(status());
}

// The text goes into the title alone; the other fields keep their defaults.
SniToolTip StatusNotifierItem::toolTip() const {
    SniToolTip tip;
    tip.title = m_toolTip;
    return tip;
}

#include "StatusNotifierItem.moc"
