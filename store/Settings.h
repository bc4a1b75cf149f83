// SPDX-License-Identifier: MIT
#pragma once

#include "core/Options.h"
#include "store/SecretStore.h"

#include <QString>

// "TARVOLD.INI" in the program's folder.
QString settingsPath();

// Fills the record from the settings file, creating it with the first-run keys when
// missing. False with *error = "Unable to write to <path>" when that creation fails
// (the record then holds the values for missing keys). The selected dial-up entry
// starts as the stored one.
// The proxy password comes from the file when the key holds an older plain value,
// else from the secret store.
bool loadOptions(Options& options, SecretStore& secrets, QString* error = nullptr);

// Writes every stored key in order ("Proxypasswd" empty, the password into the
// secret store). False with *error = "Unable to write to <path>"; the old file stays.
bool saveOptions(const Options& options, SecretStore& secrets, QString* error = nullptr);
