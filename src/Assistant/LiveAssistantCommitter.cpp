#include "Assistant/LiveAssistantCommitter.h"

#include "Assistant/AppAutomationService.h"

#include <QUrl>

namespace {
LiveAssistantCommitter::MessageComposer& composer()
{
    static LiveAssistantCommitter::MessageComposer instance;
    return instance;
}
}

LiveAssistantCommitter::LiveAssistantCommitter(AppAutomationService* automation) : m_automation(automation) {}

void LiveAssistantCommitter::setMessageComposer(MessageComposer c) { composer() = std::move(c); }

AppAutomationService& LiveAssistantCommitter::automation()
{
    return m_automation ? *m_automation : AppAutomationService::shared();
}

void LiveAssistantCommitter::createEvent(const QString& title, const QDateTime& start, const QDateTime& end,
                                         const QString& notes, Done done)
{
    automation().createCalendarEvent(title, start, end, notes, std::move(done));
}

void LiveAssistantCommitter::createReminder(const QString& title, const std::optional<QDateTime>& due, const QString& notes, Done done)
{
    automation().createReminder(title, due, notes, std::move(done));
}

void LiveAssistantCommitter::openMessageDraft(const QString& text, Done done)
{
    done(composer() ? composer()(text) : false);
}

void LiveAssistantCommitter::openEmailDraft(const QString& subject, const QString& body, Done done)
{
    automation().openURL(mailtoURL(subject, body), std::move(done));
}

QString LiveAssistantCommitter::mailtoURL(const QString& subject, const QString& body)
{
    // Encoded by hand: QUrlQuery leaves "&", "=" and "+" ambiguous for mail clients.
    auto encode = [](const QString& s) { return QString::fromLatin1(QUrl::toPercentEncoding(s)); };
    return QStringLiteral("mailto:?subject=%1&body=%2").arg(encode(subject), encode(body));
}
