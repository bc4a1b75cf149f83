// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class NewMailWindow;

// The new-mail window, made the first time it is shown: most runs of the
// program never show it, and its widgets and fonts cost more memory than the
// rest of the tray. Until it is made, the heading it would show is kept and
// handed to it when it is.
class MailWindowOnDemand : public QObject {
    Q_OBJECT
public:
    using Factory = std::function<std::unique_ptr<NewMailWindow>()>;
    explicit MailWindowOnDemand(Factory make, QObject* parent = nullptr);
    ~MailWindowOnDemand() override;

    NewMailWindow* window() const { return m_window.get(); } // null until made

    void showInFront(); // makes the window when needed; marks the first row
    void hide();
    void setHeading(const QString& heading);

Q_SIGNALS:
    // The window's delete has ended.
    void deleteFinished();
    // The window was shown.
    void shown();

private:
    NewMailWindow& made();

    Factory m_make;
    std::unique_ptr<NewMailWindow> m_window;
    std::optional<QString> m_heading;
};
