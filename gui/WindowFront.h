// SPDX-License-Identifier: MIT
#pragma once

#include <QLoggingCategory>
#include <QObject>

class QWidget;

Q_DECLARE_LOGGING_CATEGORY(lcWindows)

// Shows a window and brings it to the front: back from minimised first, then
// raised and activated (through xdg-activation where a Wayland compositor
// offers it). Wayland has no request that restores a minimised window, so
// there a minimised window is mapped anew.
void showInFront(QWidget& window);

// The same for every visible top-level window except menus.
void raiseVisibleWindows();

// Logs the program's top-level windows being shown and hidden, by title
// (category orlntf.windows, off by default).
class WindowLog : public QObject {
    Q_OBJECT
public:
    explicit WindowLog(QObject* parent = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
