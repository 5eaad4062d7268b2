#pragma once
// The Connected Apps tab: the webhook settings with a test request, the note apps and the API
// integrations. The webhook token and the Notion key are secrets (SecretStore), never settings.
// They are read and saved through the secret store's own thread: the fields show "Checking..."
// and "Saving..." meanwhile and the store's error when it has one, and what the user typed stays
// in the field (and is saved once the save before it has answered) whatever the store says.

#include "UI/Settings/SettingsContext.h"
#include "UI/Settings/SettingsForm.h"

#include <memory>
#include <optional>
#include <vector>

class QNetworkAccessManager;
class QPushButton;

class IntegrationsSettingsTab : public SettingsForm {
    Q_OBJECT
public:
    static constexpr const char* kWebhookTokenKey = "webhookAuthToken";
    static constexpr const char* kNotionKey = "integration_config_notion_apikey";

    explicit IntegrationsSettingsTab(const SettingsContext& context, QWidget* parent = nullptr);
    /// Saves what was typed after the last save that had not answered yet.
    ~IntegrationsSettingsTab() override;

    std::optional<QString> webhookTestResult() const { return m_testResult; }
    void testConnection();
    QPushButton* testButton() const { return m_test; }

private:
    struct SecretField;
    QLineEdit* secretField(QVBoxLayout* section, const QString& title, const QString& key);
    /// A collapsed group whose header is the app's switch; returns the column of its body.
    QVBoxLayout* disclosure(QVBoxLayout* section, const QString& symbol, const QColor& tint, const QString& name, const Setting<bool>& setting);
    QLabel* appLabel(QVBoxLayout* section, const QString& symbol, const QColor& tint, const QString& name);
    void showResult(const QString& text);
    void saveSecret(SecretField& secret, const QString& text);
    static void showStatus(QLabel* label, const QString& text, bool problem);

    SettingsContext m_context;
    QNetworkAccessManager* m_network = nullptr;
    std::optional<QString> m_testResult;
    QPushButton* m_test = nullptr;
    QLabel* m_result = nullptr;
    QLabel* m_secretsPlace = nullptr;
    std::vector<std::unique_ptr<SecretField>> m_secrets;
};
