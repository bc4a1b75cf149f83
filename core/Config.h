// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// The folder that holds every file of the system: the program file's folder,
// or the per-user data folder when that one is not writable.
QString programFolder();
// Whether the system's files may live beside the program file in this folder:
// a folder the user can write that is not one of the shared folders of
// installed programs (/usr/bin and the like, which root could write).
bool filesBesideProgram(const QString& folder);
// programFolder() + "/" + name.
QString systemFilePath(const QString& name);
// Points the program's folder elsewhere (the demo's folder, a test's temporary
// one). An empty path undoes it.
void overrideProgramFolder(const QString& folder);

// Host of the web-mail server, possibly with ":port". Build setting, overridden
// by the environment variable ORLNTF_WEBMAIL_HOST.
QString webMailHost();
// Address of the maker's web site. Build setting, overridden by ORLNTF_MAKER_URL.
QString makerSiteUrl();

// The fixed names of the system's own files in its folder.
inline const QString SettingsFileName = QStringLiteral("TARVOLD.INI");
inline const QString TableFileName = QStringLiteral("enotify.DBF");
inline const QString IndexFileName = QStringLiteral("enotify.cdx");
inline const QString ScratchFileName = QStringLiteral("temp.html");
inline const QString DeleteAnswerFileName = QStringLiteral("temp2.html");

// The check visits at most this many profiles of the list; the options dialog adds no more.
constexpr int MaxCheckedProfiles = 21;
