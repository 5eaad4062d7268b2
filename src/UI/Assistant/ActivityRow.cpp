#include "UI/Assistant/ActivityRow.h"

#include "Base/Theme.h"
#include "Assistant/AssistantDispatcher.h"
#include "UI/Assistant/HoverButton.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QVBoxLayout>

QString ActivityRow::engineName(const QString& raw)
{
    switch (AssistantVocabulary::engine(raw).value_or(AssistantEngine::none)) {
    case AssistantEngine::appleIntelligence: return QStringLiteral("System model");
    case AssistantEngine::localModel: return QStringLiteral("Local model");
    case AssistantEngine::cloud: return QStringLiteral("Cloud");
    case AssistantEngine::none: return QStringLiteral("No model");
    }
    return QStringLiteral("No model");
}

QString ActivityRow::metaLine(const AssistantLogEntry& entry)
{
    const QString status = AssistantLogStatuses::rawValue(entry.status).replace(QLatin1Char('_'), QLatin1Char(' '));
    // The locale's abbreviated date and its time to the minute.
    const QLocale locale;
    const QDateTime local = entry.updatedAt.toLocalTime();
    QString timeFormat = locale.timeFormat(QLocale::ShortFormat);
    timeFormat.remove(QStringLiteral(":ss"));
    const QString time = locale.toString(local.date(), QLocale::ShortFormat) + QLatin1Char(' ') + locale.toString(local.time(), timeFormat);
    return status + QStringLiteral(" · ") + engineName(entry.engine) + QStringLiteral(" · ") + time;
}

ActivityRow::ActivityRow(const AssistantLogEntry& entry, AssistantDispatcher& dispatcher, OnResult onResult, QWidget* parent)
    : QWidget(parent), m_entry(entry), m_dispatcher(dispatcher), m_onResult(std::move(onResult))
{
    setObjectName(QStringLiteral("ActivityRow"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->setSpacing(10);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* summary = new QLabel(entry.summary, this);
    summary->setWordWrap(true);
    texts->addWidget(summary);
    const QString secondary = QStringLiteral("color: %1;").arg(Theme::themeTextSecondary().name());
    auto* meta = new QLabel(metaLine(entry), this);
    meta->setStyleSheet(secondary);
    texts->addWidget(meta);
    if (entry.detail) {
        auto* detail = new QLabel(*entry.detail, this);
        detail->setWordWrap(true);
        detail->setStyleSheet(secondary);
        texts->addWidget(detail);
    }
    layout->addLayout(texts, 1);
    if (entry.undoable && dispatcher.canUndo(entry.id)) {
        m_undo = new HoverButton(QStringLiteral("Undo"), QStringLiteral("arrow.uturn.backward"), false, false, [this] { undo(); }, this);
        layout->addWidget(m_undo, 0, Qt::AlignTop);
    }
    setAccessibleName(entry.summary + QStringLiteral(", ") + metaLine(entry));
}

void ActivityRow::undo()
{
    AssistantActionRequest request{AssistantActionID::undoAction, {AssistantSurface::ui, AssistantEngine::none, true, false},
                                   AssistantPayload::Undo{m_entry.id}};
    OnResult report = m_onResult;
    m_dispatcher.dispatch(request, [report](const AssistantDispatchResult& result) {
        if (!report)
            return;
        if (result.status.kind == AssistantDispatchStatus::Case::refused)
            report(QStringLiteral("Undo isn't available any more."));
        else if (result.status.kind == AssistantDispatchStatus::Case::failed)
            report(result.status.message);
    });
}

#include "moc_ActivityRow.cpp"
