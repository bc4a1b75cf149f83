// SPDX-License-Identifier: MIT
// The smallest Qt tray program: one static icon, nothing else. The tray
// benchmark runs it beside orlntf as the baseline for idle wake-ups, memory and
// the time until the icon sits in the tray.
#include <QApplication>
#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);

    QPixmap picture(32, 32);
    picture.fill(Qt::transparent);
    {
        QPainter painter(&picture);
        painter.setBrush(Qt::white);
        painter.setPen(Qt::black);
        painter.drawRect(3, 8, 26, 17);
    }
    QSystemTrayIcon tray{QIcon(picture)};
    tray.setToolTip(QStringLiteral("bare tray icon"));
    tray.show();
    return QApplication::exec();
}
