// SPDX-License-Identifier: MIT
#include "options/FileOpenDialog.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QStringList>

// Gets a path from a real QFileDialog or from an answer queued by answerNext(), and both end in
// the same lines that set fileName. Cancel returns false and leaves fileName as it was.
FileOpenDialog::FileOpenDialog(QObject* parent) : QObject(parent) {}

void FileOpenDialog::answerNext(std::optional<QString> answer) {
    // A separate flag is needed because an empty m_answer means Cancel, not that no answer was
    // queued.
    m_hasAnswer = true;
    m_answer = std::move(answer);
}

QString FileOpenDialog::nameFilters(const QString& filter) {
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList filters;
    // Steps by pairs; a description without a pattern is dropped, so "A|*.a|B" gives only "A
    // (*.a)".
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        // Qt separates patterns by spaces: "*.wav;*.mp3" becomes "*.wav *.mp3".
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        filters << QStringLiteral("%1 (%2)").arg(parts[i], patterns);
    }
    return filters.join(QStringLiteral(";;"));
}

bool FileOpenDialog::execute(QWidget* parent) {
    ++m_executeCount;
    std::optional<QString> picked;
    if (m_hasAnswer) {
        m_hasAnswer = false;
        // Used up here, so the following call opens a dialog again.
        picked = std::exchange(m_answer, std::nullopt);
    } else {
        QFileDialog dialog(parent, title);
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setNameFilter(nameFilters(filter));
        if (!fileName.isEmpty())
            dialog.setDirectory(QFileInfo(fileName).absolutePath());
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            picked = dialog.selectedFiles().constFirst();
    }
    if (!picked)
        return false;
    fileName = QFileInfo(*picked).absoluteFilePath();
    return true;
}
