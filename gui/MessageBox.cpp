// SPDX-License-Identifier: MIT
#include "MessageBox.h"

#include <QApplication>
#include <QList>

namespace {
bool g_recording = false;
QList<QMessageBox::StandardButton> g_answers;
QStringList g_shown;

QMessageBox::StandardButton recorded(const QString& text, QMessageBox::StandardButton fallback) {
    g_shown << text;
    if (g_answers.isEmpty())
        return fallback;
    return g_answers.takeFirst();
}
} // namespace

void MessageBox::Critical(const QString& text, QWidget* parent) {
    if (g_recording) {
        recorded(text, QMessageBox::Ok);
        return;
    }
    QMessageBox::critical(parent, QApplication::applicationDisplayName(), text);
}

QMessageBox::StandardButton MessageBox::Question(const QString& title, const QString& text,
                                                 QMessageBox::StandardButtons buttons,
                                                 QMessageBox::StandardButton defaultButton, QWidget* parent) {
    if (g_recording)
        return recorded(text, defaultButton);
    return QMessageBox::question(parent, title, text, buttons, defaultButton);
}

void MessageBox::SetRecording(bool on) {
    g_recording = on;
    if (!on)
        g_answers.clear();
}
bool MessageBox::Recording() {
    return g_recording;
}
void MessageBox::SetNextAnswer(QMessageBox::StandardButton answer) {
    g_answers << answer;
}
QStringList MessageBox::Shown() {
    return g_shown;
}
void MessageBox::ClearShown() {
    g_shown.clear();
}

void MessageBoxMessages::ShowError(const QString& text) {
    MessageBox::Critical(text, m_parent);
}
