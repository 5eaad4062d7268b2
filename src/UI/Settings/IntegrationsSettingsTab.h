#pragma once
// The Connected Apps tab: the webhook settings with a test request, the note apps and the API
// integrations. The webhook token and the Notion key are secrets (SecretStore), never settings.

#include "UI/Settings/SettingsContext.h"
#include "UI/Settings/SettingsForm.h"

#include <optional>

class QNetworkAccessManager;
class QPushButton;

class IntegrationsSettingsTab : public SettingsForm {
    Q_OBJECT
public:
    static constexpr const char* kWebhookTokenKey = "webhookAuthToken";
    static constexpr const char* kNotionKey = "integration_config_notion_apikey";

    explicit IntegrationsSettingsTab(const SettingsContext& context, QWidget* parent = nullptr);

    std::optional<QString> webhookTestResult() const { return m_testResult; }
    void testConnection();
    QPushButton* testButton() const { return m_test; }

private:
    QLineEdit* secretField(QVBoxLayout* section, const QString& title, const QString& key);
    /// A collapsed group whose header is the app's switch; returns the column of its body.
    QVBoxLayout* disclosure(QVBoxLayout* section, const QString& symbol, const QColor& tint, const QString& name, const Setting<bool>& setting);
    QLabel* appLabel(QVBoxLayout* section, const QString& symbol, const QColor& tint, const QString& name);
    void showResult(const QString& text);

    SettingsContext m_context;
    QNetworkAccessManager* m_network = nullptr;
    std::optional<QString> m_testResult;
    QPushButton* m_test = nullptr;
    QLabel* m_result = nullptr;
};
