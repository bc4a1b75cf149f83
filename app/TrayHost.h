// SPDX-License-Identifier: MIT
#pragma once

#include "app/TrayClicks.h"
#include "core/StepTimer.h"

#include <QElapsedTimer>
#include <QIcon>
#include <QLoggingCategory>
#include <QObject>
#include <QPoint>
#include <QRect>

#include <memory>

class QMenu;

Q_DECLARE_LOGGING_CATEGORY(lcTray)

// One kind of tray that can carry the program's icon (an XEmbed tray, a
// StatusNotifierItem host). Each host reports the same gestures: a click, a
// double click and the pointer arriving on the icon (after the rules of
// TrayClicks), and a request for the program's menu where the host itself
// asks for it. Pictures are the program's own resources ":/icons/<NAME>".
class TrayHost : public QObject, private TrayClicks::Platform {
    Q_OBJECT
public:
    // The click logic's timers; a missing one is a real timer.
    struct Timers {
        std::unique_ptr<StepTimer> clickWait;
        std::unique_ptr<StepTimer> pointerPoll;
    };

    ~TrayHost() override;

    // Starts finding out whether this tray is there; availableChanged()
    // reports the answer and every later change.
    virtual void start() {}
    // Whether the answer is in, and whether the tray can show the icon.
    virtual bool known() const { return true; }
    virtual bool available() const = 0;
    // Whether a tray of this kind is there now to show the icon. A tray that
    // takes the icon before any such tray runs, to show it once one comes,
    // is available without being present.
    virtual bool present() const { return available(); }

    // Shows the icon in this tray with the picture and tool tip last set
    // (hide() takes it away); both may be set at any time.
    virtual void show() = 0;
    virtual void hide() = 0;
    virtual void setPicture(const QString& name) = 0;
    virtual void setToolTip(const QString& text) = 0;
    // Whether the icon asks for the user's attention (new mail), for a tray
    // that shows it in its own way.
    virtual void setNeedsAttention(bool on) { Q_UNUSED(on); }
    // The program's menu, for a tray that draws the menu itself.
    virtual void setMenu(QMenu& menu);
    // Where a menu opened by the last click goes; a null point where that is
    // not known (the compositor places the menu).
    virtual QPoint menuAnchor() const;

    // Watches for the pointer arriving on the icon (while the new-mail sound plays).
    void setPointerWatch(bool on) { m_clicks.setPointerWatch(on); }

    // The named picture; a blank one for a name that is not among them.
    static QIcon picture(const QString& name);
    // The pointer where the platform knows it, else a null point (a Wayland
    // client sees the pointer only over its own windows).
    static QPoint pointerWhereKnown();

Q_SIGNALS:
    void availableChanged();
    void clicked();
    void doubleClicked();
    void pointerEntered();
    // The host asked for the program's own menu at this point.
    void menuRequested(QPoint at);

protected:
    // `locatable`: the tray can say where the icon is (see geometry()).
    TrayHost(bool locatable, Timers timers, QObject* parent);

    // Where the icon is on the screen; empty where the tray does not say.
    virtual QRect geometry() const { return {}; }
    // The presses on the icon go in here.
    TrayClicks& clicks() { return m_clicks; }

private:
    qint64 elapsed() const override { return m_clock.elapsed(); }
    QPoint pointer() const override;
    QRect iconGeometry() const override { return geometry(); }

    Timers m_timers;
    QElapsedTimer m_clock;
    TrayClicks m_clicks;
};
