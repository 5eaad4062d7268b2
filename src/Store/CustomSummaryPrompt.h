#pragma once
// A summary prompt the user wrote (name, icon, instruction text), a record of the persistent
// store. The settings window creates them; nothing else reads them yet.

#include <QDateTime>
#include <QString>
#include <QVariantMap>

#include "Platform/RecordStore.h"

struct CustomSummaryPrompt {
    qint64 persistentId = 0;

    QString id;
    QString name;
    QString icon = QStringLiteral("text.badge.star");
    QString prompt;
    qint64 sortOrder = 0;
    QDateTime createdAt = QDateTime::currentDateTimeUtc();
    bool isActive = true;
    bool isSuggestion = false;

    /// A new prompt with a fresh UUID, stamped now; no validation of the texts.
    static CustomSummaryPrompt make(const QString& name, const QString& icon, const QString& prompt, qint64 sortOrder);

    static const RecordSchema& recordSchema();
    QVariantMap recordValues() const;
    static CustomSummaryPrompt fromRecordValues(const QVariantMap& values);
};
