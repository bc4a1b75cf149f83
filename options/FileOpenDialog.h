// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QString>

#include <optional>

class QWidget;

// A file-open dialog in the shape the windows use it: a filter of
// "Description|pattern" pairs, Execute, and the chosen FileName. A test answers
// it in advance with AnswerNext, so no dialog ever opens under test.
class FileOpenDialog : public QObject {
    Q_OBJECT
public:
    explicit FileOpenDialog(QObject* parent = nullptr);

    QString Filter; // e.g. "Wave File|*.wav"
    QString Title;
    QString FileName; // full path of the last file picked

    // Asks the user for a file; true with FileName set when one was picked.
    bool Execute(QWidget* parent);

    // The next Execute returns this answer at once: a path, or nullopt for Cancel.
    void AnswerNext(std::optional<QString> answer);
    int ExecuteCount() const { return m_executeCount; }

    // "Wave File|*.wav|All|*.*" -> "Wave File (*.wav);;All (*.*)".
    static QString NameFilters(const QString& filter);

private:
    bool m_hasAnswer = false;
    std::optional<QString> m_answer;
    int m_executeCount = 0;
};
