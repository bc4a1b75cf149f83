// SPDX-License-Identifier: MIT
#pragma once

#include "SecretStore.h"

#include <map>

// Secrets kept in a map, enough for a profile table in a test.
class MapSecrets : public SecretStore {
public:
    std::optional<QString> read(const QString& entry) override {
        const auto it = entries.find(entry);
        if (it == entries.end())
            return std::nullopt;
        return it->second;
    }
    bool write(const QString& entry, const QString& secret) override {
        entries[entry] = secret;
        return true;
    }
    bool remove(const QString& entry) override {
        entries.erase(entry);
        return true;
    }
    std::map<QString, QString> entries;
};
