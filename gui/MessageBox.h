// SPDX-License-Identifier: MIT
#pragma once

#include "core/Facilities.h"

#include <QMessageBox>
#include <QStringList>

#include <functional>

class QWidget;

// The one way the program shows a box: the error box, which never waits, and
// the question, which waits for its answer. A test can answer the next boxes
// in advance and read what would have been shown, so no test ever blocks.
class MessageBox {
public:
    // The platform's standard error box (title: the application's name, one OK
    // button). It is not modal and does not wait: it is shown and the call
    // returns; `closed` runs once it is dismissed (at once when no box is shown).
    static void critical(const QString& text, QWidget* parent = nullptr,
                         const std::function<void()>& closed = {});
    // Closes the error boxes open now, as if dismissed.
    static void closeErrorBoxes();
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
    // to shown() and answers with the next queued answer (or the default button);
    // an error box counts as dismissed at once.
    static void setRecording(bool on);
    static bool recording();
    static void setNextAnswer(QMessageBox::StandardButton answer);
    static QStringList shown();
    static void clearShown();
    // Lets boxes show again after dismissAll(), for tests that go on.
    static void resetDismissing();
};

// The standard error box as the program's error boxes show it. Boxes still
// open when it goes are deleted with it.
class MessageBoxDisplay : public ErrorBoxDisplay {
public:
    explicit MessageBoxDisplay(QWidget* parent = nullptr) : m_parent(parent) {}
    ~MessageBoxDisplay() override;
    MessageBoxDisplay(const MessageBoxDisplay&) = delete;
    MessageBoxDisplay& operator=(const MessageBoxDisplay&) = delete;

    void open(const QString& text, std::function<void()> closed) override;
    void closeAll() override;

private:
    QWidget* m_parent;
};
