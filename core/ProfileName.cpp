// SPDX-License-Identifier: MIT
#include "core/ProfileName.h"

#include "core/Config.h"

#include <QCoreApplication>
#include <QFileInfo>

// Tests a description against the naming rules in turn and returns the message for the first one
// it breaks. The empty and length tests come first, and the reserved names are gathered only for a
// description that passed the rest.
QString profileNameProblem(const QString& description) {
    if (description.isEmpty())
        return QStringLiteral("The account description is empty.");
    // size() counts UTF-16 units, so a character outside the basic plane, such as an emoji, uses
    // two of the 30.
    if (description.size() > ProfileNameWidth)
        return QStringLiteral("The account description is longer than %1 characters.").arg(ProfileNameWidth);
    if (description == QLatin1String(".") || description == QLatin1String(".."))
        return QStringLiteral("\"%1\" cannot be used as an account description.").arg(description);
    for (const QChar c : description) {
        if (c == QLatin1Char('/') || c == QChar(0) || c.category() == QChar::Other_Control)
            return QStringLiteral("The account description may not hold \"/\" or control characters.");
    }
    QStringList reserved{SettingsFileName, TableFileName, IndexFileName, ScratchFileName,
                         DeleteAnswerFileName};
    // The program's file name can differ between installations, so it is read at run time.
    const QString program = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    if (!program.isEmpty())
        reserved << program;
    reserved << QStringLiteral("orlntf");
    for (const QString& name : reserved) {
        if (description.compare(name, Qt::CaseInsensitive) == 0)
            return QStringLiteral("\"%1\" is the name of one of the program's own files.").arg(description);
    }
    return {};
}
