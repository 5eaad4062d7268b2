#pragma once
// The app's committer of approved proposals: events and reminders through the automation
// service (calendar files for the default calendar app), e-mail drafts as a mailto: link for
// the default mail app, and message drafts in the app's own prefilled draft window (Linux has
// no common message composer). Nothing is ever sent from here.

#include <functional>

#include "Assistant/AssistantCollaborators.h"

class AppAutomationService;

class LiveAssistantCommitter : public AssistantCommitting {
public:
    /// Opens the in-app message draft prefilled with `text`; false when it cannot.
    using MessageComposer = std::function<bool(const QString& text)>;

    explicit LiveAssistantCommitter(AppAutomationService* automation = nullptr);
    /// The composer every committer uses (set by the app once its windows exist).
    static void setMessageComposer(MessageComposer composer);

    void createEvent(const QString& title, const QDateTime& start, const QDateTime& end, const QString& notes, Done done) override;
    void createReminder(const QString& title, const std::optional<QDateTime>& due, const QString& notes, Done done) override;
    void openMessageDraft(const QString& text, Done done) override;
    void openEmailDraft(const QString& subject, const QString& body, Done done) override;

    /// "mailto:?subject=...&body=..." with every reserved character percent-encoded.
    static QString mailtoURL(const QString& subject, const QString& body);

private:
    AppAutomationService& automation();
    AppAutomationService* m_automation;
};
