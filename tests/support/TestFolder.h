// SPDX-License-Identifier: MIT
#pragma once

#include "core/Config.h"

#include <QTemporaryDir>

// A temporary program folder for one test; undone when it goes.
class TestFolder {
public:
    TestFolder() { overrideProgramFolder(m_dir.path()); }
    ~TestFolder() { overrideProgramFolder(QString()); }
    TestFolder(const TestFolder&) = delete;
    TestFolder& operator=(const TestFolder&) = delete;
    QString path() const { return m_dir.path(); }
    QString file(const QString& name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
};
