#include "System/DictationContext.h"

#include "Platform/TextUnits.h"

#include <QFileInfo>

QString rawValue(DictationMode mode)
{
    switch (mode) {
    case DictationMode::direct: return QStringLiteral("direct");
    case DictationMode::append: return QStringLiteral("append");
    case DictationMode::replace: return QStringLiteral("replace");
    case DictationMode::command: return QStringLiteral("command");
    case DictationMode::email: return QStringLiteral("email");
    case DictationMode::code: return QStringLiteral("code");
    case DictationMode::custom: return QStringLiteral("custom");
    }
    return {};
}

std::optional<DictationMode> dictationModeFromRawValue(const QString& raw)
{
    for (DictationMode m : {DictationMode::direct, DictationMode::append, DictationMode::replace, DictationMode::command,
                            DictationMode::email, DictationMode::code, DictationMode::custom})
        if (rawValue(m) == raw)
            return m;
    return std::nullopt;
}

bool DictationContext::hasContent() const
{
    return (selectedText && !selectedText->isEmpty()) || (precedingText && !precedingText->isEmpty())
        || (clipboardText && !clipboardText->isEmpty()) || (selectedFiles && !selectedFiles->isEmpty());
}

QString DictationContext::promptDescription() const
{
    const QChar quote(QLatin1Char('"'));
    const auto head = [&](const QString& text) {
        return quote + TextUnits::prefixGraphemes(text, 50) + (TextUnits::graphemeCount(text) > 50 ? QStringLiteral("...") : QString()) + quote;
    };
    QStringList parts;
    if (selectedText && !selectedText->isEmpty())
        parts << QStringLiteral("Selected: ") + head(*selectedText);
    if (precedingText && !precedingText->isEmpty())
        parts << QStringLiteral("Preceding: ") + quote + QStringLiteral("...") + TextUnits::suffixGraphemes(*precedingText, 50) + quote;
    if (clipboardText && !clipboardText->isEmpty())
        parts << QStringLiteral("Clipboard: ") + head(*clipboardText);
    if (selectedFiles && !selectedFiles->isEmpty()) {
        QStringList names;
        for (qsizetype i = 0; i < std::min<qsizetype>(3, selectedFiles->size()); ++i)
            names << QFileInfo(selectedFiles->at(i).path()).fileName();
        QString files = QStringLiteral("Files: ") + names.join(QStringLiteral(", "));
        if (selectedFiles->size() > 3)
            files += QStringLiteral(" +%1 more").arg(selectedFiles->size() - 3);
        parts << files;
    }
    return parts.join(QStringLiteral(" | "));
}
