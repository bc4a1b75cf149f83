// SPDX-License-Identifier: MIT
#include "gui/MessageBox.h"

#include <QApplication>
#include <QDialog>
#include <QList>
#include <QPointer>

namespace {
// Shows error boxes and questions, or answers them without showing anything, as two file-wide
// flags decide; recording is tested before dismissing and so wins when both are set. Error boxes
// stay open while the program runs on and are tracked in gErrorBoxes, through which they are
// closed or deleted together. Questions wait in a modal loop, which dismissAll can end from
// outside. MessageBoxDisplay adds only a parent and the cleanup, so its instances share the same
// list.
bool gRecording = false;
bool gDismissing = false;
QList<QMessageBox::StandardButton> gAnswers;
QStringList gShown;
// The error boxes shown and not yet deleted.
QList<QPointer<QMessageBox>> gErrorBoxes;

void forgetDeletedBoxes() {
    // A QPointer turns null when its box is deleted, so without this sweep the list would grow
    // with every error shown.
    gErrorBoxes.removeIf([](const QPointer<QMessageBox>& box) { return box.isNull(); });
}

QMessageBox::StandardButton recorded(const QString& text, QMessageBox::StandardButton fallback) {
    gShown << text;
    if (gAnswers.isEmpty())
        return fallback;
    // Queued answers are used up in the order they were set, one for each recorded box.
    return gAnswers.takeFirst();
}
// The answer of a box closed without a button: the one Escape stands for.
QMessageBox::StandardButton dismissedAnswer(QMessageBox::StandardButtons buttons,
                                            QMessageBox::StandardButton defaultButton) {
    for (const QMessageBox::StandardButton b : {QMessageBox::Cancel, QMessageBox::No, QMessageBox::Abort}) {
        if (buttons.testFlag(b))
            return b;
    }
    return defaultButton;
}
} // namespace

void MessageBox::critical(const QString& text, QWidget* parent, const std::function<void()>& closed) {
    if (gRecording || gDismissing) {
        // The answer is not needed here, but an error box still uses up a queued one, which
        // matters to a test that queues answers for questions after it.
        if (gRecording)
            recorded(text, QMessageBox::Ok);
        // Here the callback runs before critical() returns, unlike with a shown box, so a caller
        // must have its state ready before the call.
        if (closed)
            closed();
        return;
    }
    // Shown, not run: a modal loop here would hold whatever is on the stack (a
    // check and its timer, the end of the program) until the user comes back,
    // and would block the tray's menu meanwhile.
    auto* box =
        new QMessageBox(QMessageBox::Critical, QStringLiteral("ORLNTF"), text, QMessageBox::Ok, parent);
    box->setObjectName(QStringLiteral("errorBox"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    // finished comes however the box is closed: by OK, by Escape or by reject() from
    // closeErrorBoxes.
    if (closed)
        QObject::connect(box, &QDialog::finished, box, [closed] { closed(); });
    forgetDeletedBoxes();
    gErrorBoxes.append(box);
    box->show();
    box->raise();
    box->activateWindow();
}

void MessageBox::closeErrorBoxes() {
    // Works on a copy, because reject() runs the `closed` callback, which may open another error
    // box and so change gErrorBoxes during the loop.
    const QList<QPointer<QMessageBox>> boxes = gErrorBoxes;
    for (const QPointer<QMessageBox>& box : boxes) {
        if (box)
            box->reject();
    }
}

QMessageBox::StandardButton MessageBox::question(const QString& title, const QString& text,
                                                 QMessageBox::StandardButtons buttons,
                                                 QMessageBox::StandardButton defaultButton, QWidget* parent) {
    if (gRecording)
        return recorded(text, defaultButton);
    if (gDismissing)
        return dismissedAnswer(buttons, defaultButton);
    const QMessageBox::StandardButton answer =
        QMessageBox::question(parent, title, text, buttons, defaultButton);
    // NoButton means the box ended with no button pressed, so the caller gets a real choice
    // instead.
    return answer == QMessageBox::NoButton ? dismissedAnswer(buttons, defaultButton) : answer;
}

void MessageBox::dismissAll() {
    // Set before anything is closed, so a box opened in response to a closing returns at once.
    gDismissing = true;
    while (QWidget* popup = QApplication::activePopupWidget())
        popup->close();
    // The modal ones first, innermost first, so each exec loop can return.
    for (int guard = 0; guard < 64; ++guard) {
        // At most 64 rounds, so handlers that keep opening modal windows cannot hold up the end
        // for good.
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal)
            break;
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
        else
            modal->close();
        // A window can refuse to close; hiding it ends its modality, so the next round reaches the
        // one below.
        if (QApplication::activeModalWidget() == modal)
            modal->hide();
    }
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!w->isVisible())
            continue;
        // Only dialogs are closed here; other visible top-level windows stay open.
        if (auto* dialog = qobject_cast<QDialog*>(w))
            dialog->reject();
        else if (w->windowType() == Qt::Dialog)
            w->close();
    }
}

bool MessageBox::dismissing() {
    return gDismissing;
}

void MessageBox::resetDismissing() {
    gDismissing = false;
}

void MessageBox::setRecording(bool on) {
    gRecording = on;
    // Left-over answers must not reach a later recording. The shown texts stay readable until
    // clearShown().
    if (!on)
        gAnswers.clear();
}
bool MessageBox::recording() {
    return gRecording;
}
void MessageBox::setNextAnswer(QMessageBox::StandardButton answer) {
    gAnswers << answer;
}
QStringList MessageBox::shown() {
    return gShown;
}
void MessageBox::clearShown() {
    gShown.clear();
}

MessageBoxDisplay::~MessageBoxDisplay() {
    forgetDeletedBoxes();
    // Deleting a box emits no finished signal, so the `closed` callbacks of boxes still open do
    // not run here.
    const QList<QPointer<QMessageBox>> boxes = gErrorBoxes;
    for (const QPointer<QMessageBox>& box : boxes)
        delete box.data();
    gErrorBoxes.clear();
}

void MessageBoxDisplay::open(const QString& text, std::function<void()> closed) {
    forgetDeletedBoxes();
    MessageBox::critical(text, m_parent, closed);
}

void MessageBoxDisplay::closeAll() {
    MessageBox::closeErrorBoxes();
    // WA_DeleteOnClose deletes through the event loop, so boxes closed just now may stay listed
    // until a later sweep.
    forgetDeletedBoxes();
}
