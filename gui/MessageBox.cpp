// SPDX-License-Identifier: MIT
#include "MessageBox.h"

#include <QList>

namespace {
bool gRecording = false;
QList<QMessageBox::StandardButton> gAnswers;
QStringList gShown;

QMessageBox::StandardButton recorded(const QString& text, QMessageBox::StandardButton fallback) {
    gShown << text;
    if (gAnswers.isEmpty())
        return fallback;
    return gAnswers.takeFirst();
}
} // namespace

void MessageBox::critical(const QString& text, QWidget* parent) {
    if (gRecording) {
        recorded(text, QMessageBox::Ok);
        return;
    }
    QMessageBox::critical(parent, QStringLiteral("ORLNTF"), text);
}

QMessageBox::StandardButton MessageBox::question(const QString& title, const QString& text,
                                                 QMessageBox::StandardButtons buttons,
                                                 QMessageBox::StandardButton defaultButton, QWidget* parent) {
    if (gRecording)
        return recorded(text, defaultButton);
    return QMessageBox::question(parent, title, text, buttons, defaultButton);
}

void MessageBox::setRecording(bool on) {
    gRecording = on;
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

void MessageBoxMessages::showError(const QString& text) {
    MessageBox::critical(text, m_parent);
}
