// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QString>

#include <optional>

class QWidget;

// A file-open dialog in the shape the windows use it: a filter of
// "Description|pattern" pairs, Execute, and the chosen fileName. A test answers
// it in advance with answerNext, so no dialog ever opens under test.
class FileOpenDialog : public QObject {
    Q_OBJECT
public:
    explicit FileOpenDialog(QObject* parent = nullptr);

    QString filter; // e.g. "Wave File|*.wav"
    QString title;
    QString fileName; // full path of the last file picked

    // Asks the user for a file; true with fileName set when one was picked.
    bool execute(QWidget* parent);

    // The next Execute returns this answer at once: a path, or nullopt for Cancel.
    void answerNext(std::optional<QString> answer);
    int executeCount() const { return m_executeCount; }

    // "Wave File|*.wav|All|*.*" -> "Wave File (*.wav);;All (*.*)".
    static QString nameFilters(const QString& filter);

private:
    bool m_hasAnswer = false;
    std::optional<QString> m_answer;
    int m_executeCount = 0;
};
