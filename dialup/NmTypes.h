// SPDX-License-Identifier: MIT
#pragma once

#include <QMap>
#include <QString>
#include <QVariantMap>

// A connection profile's settings: setting name -> property -> value.
using NmSettings = QMap<QString, QVariantMap>;
