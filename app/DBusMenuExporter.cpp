// SPDX-License-Identifier: MIT
#include "app/DBusMenuExporter.h"

#include <QAction>
#include <QBuffer>
#include <QDBusAbstractAdaptor>
#include <QDBusVariant>
#include <QEvent>
#include <QIcon>
#include <QMenu>
#include <QTimer>

namespace {
// A menu caption in dbusmenu's form: "_" marks the mnemonic there, so a
// literal one is doubled; Qt's "&&" is a literal "&" and a single "&" a mnemonic.
QString dbusLabel(const QString& text) {
    // For example "&Check a_b && c" becomes "_Check a__b & c".
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('_')) {
            out += QStringLiteral("__");
        } else if (c == QLatin1Char('&')) {
            // Both characters are consumed here; otherwise the second "&" would be read again as a
            // mnemonic mark. A single "&" at the very end has no partner and becomes "_".
            if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('&')) {
                out += c;
                ++i;
            } else {
                out += QLatin1Char('_');
            }
        } else {
            out += c;
        }
    }
    return out;
}

// An empty result makes itemProperties() leave the picture out of the item.
QByteArray pngOf(const QIcon& icon) {
    if (icon.isNull())
        return {};
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    icon.pixmap(16, 16).save(&buffer, "PNG");
    return png;
}
} // namespace

// The com.canonical.dbusmenu interface of the exporter's object.
class DBusMenuAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.canonical.dbusmenu")
    Q_PROPERTY(uint Version READ version)
    Q_PROPERTY(QString TextDirection READ textDirection)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(QStringList IconThemePath READ iconThemePath)
public:
    // The exporter is the parent, so it owns the adaptor, and registering the exporter with
    // ExportAdaptors puts this interface on the bus.
    explicit DBusMenuAdaptor(DBusMenuExporter* exporter)
        : QDBusAbstractAdaptor(exporter), m_exporter(exporter) {
        // The exporter's signals differ from the bus signals in their first letter, so they are
        // connected by hand instead of being relayed by name.
        setAutoRelaySignals(false);
        connect(exporter, &DBusMenuExporter::itemsPropertiesUpdated, this,
                &DBusMenuAdaptor::ItemsPropertiesUpdated);
        connect(exporter, &DBusMenuExporter::layoutUpdated, this, &DBusMenuAdaptor::LayoutUpdated);
    }
    uint version() const { return 3; }
    QString textDirection() const { return QStringLiteral("ltr"); }
    QString status() const { return QStringLiteral("normal"); }
    QStringList iconThemePath() const { return {}; }

public Q_SLOTS:
    // Qt sends the return value first and the reference parameter after it, so the reply is the
    // revision followed by the layout.
    uint GetLayout(int parentId, int recursionDepth, const QStringList& propertyNames,
                   DBusMenuLayoutItem& layout) {
        layout = m_exporter->layout(parentId, recursionDepth, propertyNames);
        return m_exporter->revision();
    }
    DBusMenuItemPropertiesList GetGroupProperties(const QList<int>& ids, const QStringList& propertyNames) {
        return m_exporter->groupProperties(ids, propertyNames);
    }
    QDBusVariant GetProperty(int id, const QString& name) {
        return QDBusVariant(m_exporter->itemProperties(id, {name}).value(name));
    }
    void Event(int id, const QString& eventId, const QDBusVariant& data, uint timestamp) {
        Q_UNUSED(data);
        Q_UNUSED(timestamp);
        m_exporter->event(id, eventId);
    }
    // Handles the whole batch even when some ids fail, and returns the ids that have no item.
    QList<int> EventGroup(const DBusMenuEventList& events) {
        QList<int> errors;
        for (const DBusMenuEvent& e : events)
            if (!m_exporter->event(e.id, e.eventId))
                errors << e.id;
        return errors;
    }
    bool AboutToShow(int id) { return m_exporter->aboutToShow(id); }
    QList<int> AboutToShowGroup(const QList<int>& ids, QList<int>& idErrors) {
        QList<int> updates;
        for (int id : ids) {
            // An id inside the range but without an item is not reported as an error; it just
            // needs no update.
            if (id < 0 || id > 0x7fff)
                idErrors << id;
            else if (m_exporter->aboutToShow(id))
                updates << id;
        }
        return updates;
    }

Q_SIGNALS:
    void ItemsPropertiesUpdated(const DBusMenuItemPropertiesList& updatedProps,
                                const DBusMenuItemKeysList& removedProps);
    void LayoutUpdated(uint revision, int parent);
    void ItemActivationRequested(int id, uint timestamp);

private:
    DBusMenuExporter* m_exporter;
};

// Nothing is on the bus yet: the actions are watched from here on, but hosts see the menu only
// after exportMenu().
DBusMenuExporter::DBusMenuExporter(QMenu& menu, const QDBusConnection& bus, const QString& path,
                                   QObject* parent)
    : QObject(parent), m_menu(&menu), m_menuObject(&menu), m_bus(bus), m_path(path) {
    // The menu's own structures must be known to Qt D-Bus before any of them is sent or received.
    registerTrayDBusTypes();
    new DBusMenuAdaptor(this);
    watchActions();
}

DBusMenuExporter::~DBusMenuExporter() {
    withdraw();
}

// When the registration fails m_exported stays false, so the change signals stay silent and a
// later call tries again.
void DBusMenuExporter::exportMenu() {
    if (m_exported)
        return;
    m_exported = m_bus.registerObject(m_path, this, QDBusConnection::ExportAdaptors);
}

void DBusMenuExporter::withdraw() {
    if (!m_exported)
        return;
    m_exported = false;
    m_bus.unregisterObject(m_path);
}

// Rebuilds the list that gives the items their ids. A caller that runs it again must first
// disconnect the old actions, as eventFilter() does, or each change would be handled twice.
void DBusMenuExporter::watchActions() {
    m_actions.clear();
    if (!m_menu)
        return;
    for (QAction* a : m_menu->actions()) {
        m_actions << a;
        connect(a, &QAction::changed, this, [this, a] { actionChanged(a); });
    }
    // Items added or removed later change the layout.
    m_menu->installEventFilter(this);
}

// Null for the root (id 0), for an id out of range and for an action destroyed since the list was
// built. Callers that accept the root test for 0 themselves.
QAction* DBusMenuExporter::action(int id) const {
    if (id < 1 || id > m_actions.size())
        return nullptr;
    return m_actions.at(id - 1).data();
}

int DBusMenuExporter::idOf(const QAction* a) const {
    for (qsizetype i = 0; i < m_actions.size(); ++i)
        if (m_actions.at(i) == a)
            return int(i + 1);
    return -1;
}

// An empty names list asks for all properties. An id without an action gives an empty map.
QVariantMap DBusMenuExporter::itemProperties(int id, const QStringList& names) const {
    QVariantMap all;
    if (id == 0) {
        all.insert(QStringLiteral("children-display"), QStringLiteral("submenu"));
    } else if (const QAction* a = action(id)) {
        if (a->isSeparator()) {
            all.insert(QStringLiteral("type"), QStringLiteral("separator"));
        } else {
            all.insert(QStringLiteral("label"), dbusLabel(a->text()));
            const QByteArray png = pngOf(a->icon());
            if (!png.isEmpty())
                all.insert(QStringLiteral("icon-data"), png);
        }
        // Defaults (enabled, visible) are sent too: hosts that missed an
        // update read the whole item again.
        all.insert(QStringLiteral("enabled"), a->isEnabled());
        all.insert(QStringLiteral("visible"), a->isVisible());
    }
    if (names.isEmpty())
        return all;
    QVariantMap some;
    // Names the item does not have are left out, not sent with an empty value.
    for (const QString& n : names)
        if (all.contains(n))
            some.insert(n, all.value(n));
    return some;
}

// The menu is exported as one flat level: any depth other than 0, negative ones included, gives
// the root its children, and an action never has any.
DBusMenuLayoutItem DBusMenuExporter::layout(int parentId, int depth, const QStringList& names) const {
    DBusMenuLayoutItem item;
    item.id = parentId;
    item.properties = itemProperties(parentId, names);
    if (parentId == 0 && depth != 0) {
        // A destroyed action is passed over without renumbering the rest: with the second of three
        // gone the children are 1 and 3, which still match action().
        for (qsizetype i = 0; i < m_actions.size(); ++i) {
            if (!m_actions.at(i))
                continue;
            DBusMenuLayoutItem child;
            child.id = int(i + 1);
            child.properties = itemProperties(child.id, names);
            // The protocol carries children as an array of variants, so each is wrapped.
            item.children << QVariant::fromValue(child);
        }
    }
    return item;
}

// An empty ids list means every item and the root: with three actions that is 0, 1, 2 and 3. Ids
// without an action are left out of the answer.
DBusMenuItemPropertiesList DBusMenuExporter::groupProperties(const QList<int>& ids,
                                                             const QStringList& names) const {
    DBusMenuItemPropertiesList list;
    const QList<int> all = [&] {
        if (!ids.isEmpty())
            return ids;
        QList<int> every;
        for (int i = 0; i <= m_actions.size(); ++i)
            every << i;
        return every;
    }();
    for (int id : all) {
        if (id != 0 && !action(id))
            continue;
        list << DBusMenuItemProperties{id, itemProperties(id, names)};
    }
    return list;
}

// False only says that the id has no item. A click on a disabled item, or an event not handled
// here, changes nothing and still returns true.
bool DBusMenuExporter::event(int id, const QString& eventId) {
    QAction* a = action(id);
    if (id != 0 && !a)
        return false;
    if (eventId == QLatin1String("clicked") && a && a->isEnabled() && !a->isSeparator()) {
        // The command may open a dialog or wait for a check: the host gets its
        // answer first.
        QPointer<QAction> target(a);
        // The action can be destroyed or disabled before the loop gets here, so both are tested
        // again. With the exporter as context, the call is dropped if the exporter goes first.
        QTimer::singleShot(0, this, [target] {
            if (target && target->isEnabled())
                target->trigger();
        });
    } else if (eventId == QLatin1String("opened") && id == 0 && m_menu) {
        // Only the signal is sent, which runs the slots connected to it; the menu itself does not
        // open.
        Q_EMIT m_menu->aboutToShow();
    } else if (eventId == QLatin1String("closed") && id == 0 && m_menu) {
        Q_EMIT m_menu->aboutToHide();
    }
    return true;
}

// The answer tells the host whether to read the items again. The slots of aboutToShow() run in
// between, so each item's properties are taken before and compared after: an action that was
// disabled and is now enabled gives true.
bool DBusMenuExporter::aboutToShow(int id) {
    if (id != 0 || !m_menu)
        return false;
    QHash<const QAction*, QVariantMap> before;
    for (const auto& a : m_actions)
        if (a)
            before.insert(a, itemProperties(idOf(a)));
    Q_EMIT m_menu->aboutToShow();
    for (const auto& a : m_actions)
        if (a && before.value(a) != itemProperties(idOf(a)))
            return true;
    return false;
}

// QAction::changed does not say what changed, so all the item's properties are sent. Without an
// export nothing is sent, and a host reads the current state when it asks for the layout.
void DBusMenuExporter::actionChanged(QAction* a) {
    const int id = idOf(a);
    if (id < 0 || !m_exported)
        return;
    Q_EMIT itemsPropertiesUpdated({DBusMenuItemProperties{id, itemProperties(id)}}, {});
}

// The menu may be on its way out (its actions go as it is destroyed): it is
// told apart by its address alone, and only looked at again from the loop.
bool DBusMenuExporter::eventFilter(QObject* watched, QEvent* e) {
    if (watched == m_menuObject && (e->type() == QEvent::ActionAdded || e->type() == QEvent::ActionRemoved)) {
        // If the menu is gone by then, watchActions() leaves the list empty. Until then the old
        // ids stay valid, and afterwards they may shift: with the second of three removed, the
        // third becomes 2.
        QTimer::singleShot(0, this, [this] {
            for (const auto& a : m_actions)
                if (a)
                    disconnect(a, nullptr, this, nullptr);
            watchActions();
            // The revision goes up before the signal carries it, so a following GetLayout returns
            // the same number. Parent 0 asks the host to read again from the root.
            ++m_revision;
            if (m_exported)
                Q_EMIT layoutUpdated(m_revision, 0);
        });
    }
    return QObject::eventFilter(watched, e);
}

#include "DBusMenuExporter.moc"
