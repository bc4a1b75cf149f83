// SPDX-License-Identifier: MIT
#pragma once

#include <QLockFile>
#include <QObject>
#include <QString>

#include <memory>

class QLocalServer;

// One running instance per user (singleInstance): a lock file named after the
// program file, in the user's private runtime folder, held for the life of the
// process; and a local socket beside it through which a second start asks the
// running one to come forward.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    // folder empty: the user's runtime folder.
    explicit SingleInstance(const QString& programName, const QString& folder = QString(),
                            QObject* parent = nullptr);
    ~SingleInstance() override;

    // Takes the lock. False when another instance holds it (previousInstance).
    bool claim();
    bool previousInstance() const { return m_previous; }
    // A second start: asks the running instance to come forward; false when it
    // could not be reached.
    bool askRunningToComeForward(int waitMilliseconds = 2000);
    // The first start: answers later starts. Needs the application object.
    bool listen();

    QString lockPath() const;
    QString socketPath() const;

    // The user's private runtime folder (XDG_RUNTIME_DIR, or a private folder
    // of the user's own when that is not set).
    static QString runtimeFolder();
    // The program file's name without its folder.
    static QString programFileName(const char* argv0);

Q_SIGNALS:
    void comeForward();

private:
    QString m_name;
    QString m_folder;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer* m_server = nullptr;
    bool m_previous = false;
};
