// SPDX-License-Identifier: MIT
#pragma once

#include "core/Facilities.h"

#include <QMessageBox>
#include <QStringList>

class QWidget;

// The one way the program shows a modal box. A test can answer the next boxes
// in advance and read what would have been shown, so no test ever blocks.
class MessageBox {
public:
    // The platform's standard error box (title: the application's name).
    static void critical(const QString& text, QWidget* parent = nullptr);
    static QMessageBox::StandardButton question(const QString& title, const QString& text,
                                                QMessageBox::StandardButtons buttons,
                                                QMessageBox::StandardButton defaultButton,
                                                QWidget* parent = nullptr);

    // The program is ending: every box and dialog that is open is closed as if
    // dismissed (rejected, its exec loop returning), and from now on a box
    // returns at once without showing, as if dismissed.
    static void dismissAll();
    static bool dismissing();

    // Test hooks. While recording, no box is shown: each call appends its text
    // to shown() and answers with the next queued answer (or the default button).
    static void setRecording(bool on);
    static bool recording();
    static void setNextAnswer(QMessageBox::StandardButton answer);
    static QStringList shown();
    static void clearShown();
    // Lets boxes show again after dismissAll(), for tests that go on.
    static void resetDismissing();
};

// UserMessages over the standard error box.
class MessageBoxMessages : public UserMessages {
public:
    explicit MessageBoxMessages(QWidget* parent = nullptr) : m_parent(parent) {}
    void showError(const QString& text) override;

private:
    QWidget* m_parent;
};
