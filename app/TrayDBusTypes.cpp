// SPDX-License-Identifier: MIT
#include "app/TrayDBusTypes.h"

#include <QDBusMetaType>
#include <QIcon>
#include <QImage>
#include <QtEndian>

// Marshals the tray's structures to and from D-Bus and turns a QIcon into the pixel lists a tray
// host reads. The two operators of a type name the same fields in the same order, because that
// order and the field types form the D-Bus signature: a change in one has to be made in the other.
// registerTrayDBusTypes() makes the operators known to QtDBus and has to run before values of
// these types are sent or received.
QDBusArgument& operator<<(QDBusArgument& arg, const SniPixmap& p) {
    arg.beginStructure();
    arg << p.width << p.height << p.bytes;
    arg.endStructure();
    return arg;
}

const QDBusArgument& operator>>(const QDBusArgument& arg, SniPixmap& p) {
    arg.beginStructure();
    arg >> p.width >> p.height >> p.bytes;
    arg.endStructure();
    return arg;
}

QDBusArgument& operator<<(QDBusArgument& arg, const SniToolTip& t) {
    arg.beginStructure();
    arg << t.iconName << t.pixmaps << t.title << t.description;
    arg.endStructure();
    return arg;
}

const QDBusArgument& operator>>(const QDBusArgument& arg, SniToolTip& t) {
    arg.beginStructure();
    arg >> t.iconName >> t.pixmaps >> t.title >> t.description;
    arg.endStructure();
    return arg;
}

QDBusArgument& operator<<(QDBusArgument& arg, const DBusMenuLayoutItem& item) {
    arg.beginStructure();
    arg << item.id << item.properties;
    // Children go out as an array of variants, since a D-Bus signature cannot contain itself. The
    // whole node has the signature (ia{sv}av).
    arg.beginArray(QMetaType::fromType<QDBusVariant>());
    for (const QVariant& child : item.children)
        arg << QDBusVariant(child);
    arg.endArray();
    arg.endStructure();
    return arg;
}

const QDBusArgument& operator>>(const QDBusArgument& arg, DBusMenuLayoutItem& item) {
    arg.beginStructure();
    arg >> item.id >> item.properties;
    // Reading appends, so children left in a reused item would otherwise stay in front of the new
    // ones.
    item.children.clear();
    arg.beginArray();
    while (!arg.atEnd()) {
        QDBusVariant child;
        arg >> child;
        // A structure inside a variant arrives as a QDBusArgument, so a reader of the children has
        // to demarshal each one, for example with qdbus_cast.
        item.children << child.variant();
    }
    arg.endArray();
    arg.endStructure();
    return arg;
}

QDBusArgument& operator<<(QDBusArgument& arg, const DBusMenuItemProperties& item) {
    arg.beginStructure();
    arg << item.id << item.properties;
    arg.endStructure();
    return arg;
}

const QDBusArgument& operator>>(const QDBusArgument& arg, DBusMenuItemProperties& item) {
    arg.beginStructure();
    arg >> item.id >> item.properties;
    arg.endStructure();
    return arg;
}

QDBusArgument& operator<<(QDBusArgument& arg, const DBusMenuItemKeys& item) {
    arg.beginStructure();
    arg << item.id << item.names;
    arg.endStructure();
    return arg;
}

const QDBusArgument& operator>>(const QDBusArgument& arg, DBusMenuItemKeys& item) {
    arg.beginStructure();
    arg >> item.id >> item.names;
    arg.endStructure();
    return arg;
}

QDBusArgument& operator<<(QDBusArgument& arg, const DBusMenuEvent& event) {
    arg.beginStructure();
    arg << event.id << event.eventId << event.data << event.timestamp;
    arg.endStructure();
    return arg;
}

const QDBusArgument& operator>>(const QDBusArgument& arg, DBusMenuEvent& event) {
    arg.beginStructure();
    arg >> event.id >> event.eventId >> event.data >> event.timestamp;
    arg.endStructure();
    return arg;
}

void registerTrayDBusTypes() {
    // The static local runs the registrations on the first call and does nothing on later ones.
    static const bool done = [] {
        qDBusRegisterMetaType<SniPixmap>();
        qDBusRegisterMetaType<SniPixmapList>();
        qDBusRegisterMetaType<SniToolTip>();
        qDBusRegisterMetaType<DBusMenuLayoutItem>();
        qDBusRegisterMetaType<DBusMenuItemProperties>();
        qDBusRegisterMetaType<DBusMenuItemPropertiesList>();
        qDBusRegisterMetaType<DBusMenuItemKeys>();
        qDBusRegisterMetaType<DBusMenuItemKeysList>();
        qDBusRegisterMetaType<DBusMenuEvent>();
        qDBusRegisterMetaType<DBusMenuEventList>();
        // The adaptors name the lists by these names in their signatures.
        qRegisterMetaType<SniPixmapList>("SniPixmapList");
        qRegisterMetaType<DBusMenuItemPropertiesList>("DBusMenuItemPropertiesList");
        qRegisterMetaType<DBusMenuItemKeysList>("DBusMenuItemKeysList");
        qRegisterMetaType<DBusMenuEventList>("DBusMenuEventList");
        return true;
    }();
    Q_UNUSED(done);
}

SniPixmapList sniPixmaps(const QIcon& icon) {
    SniPixmapList list;
    for (int size : {16, 22, 24, 32, 48, 64}) {
        // QIcon::pixmap() may return a smaller picture than asked for, so scaled() forces the
        // exact size: a 16x16 source still fills the 64x64 entry. ARGB32 keeps the colours free of
        // premultiplied alpha. A null icon yields six entries of 0x0 with no bytes.
        const QImage image =
            icon.pixmap(size, size).toImage().convertToFormat(QImage::Format_ARGB32).scaled(size, size);
        SniPixmap p;
        p.width = image.width();
        p.height = image.height();
        // Four bytes a pixel with no row padding: 16x16 takes 1024 bytes, 64x64 takes 16384.
        p.bytes.resize(qsizetype(p.width) * p.height * 4);
        auto* out = reinterpret_cast<uchar*>(p.bytes.data());
        for (int y = 0; y < image.height(); ++y) {
            // A pixel is a number 0xAARRGGBB in host order; written big-endian its bytes are A, R,
            // G, B on any machine. Opaque red, 0xFFFF0000, becomes FF FF 00 00.
            const auto* line = reinterpret_cast<const quint32*>(image.constScanLine(y));
            for (int x = 0; x < image.width(); ++x, out += 4)
                qToBigEndian<quint32>(line[x], out);
        }
        list << p;
    }
    return list;
}
