#include "UI/Settings/IntegrationsSettingsTab.h"
#include "UI/Kit/SettingsTable.h"

#include "Base/Icons.h"
#include "Base/Theme.h"
#include "Platform/Clock.h"
#include "Platform/SecretStore.h"
#include "Platform/SettingsStore.h"
#include "UI/Kit/ScreenWidgets.h"
#include "UI/Settings/WebhookTest.h"

#include <QHBoxLayout>
#include <QNetworkAccessManager>
#include <QPushButton>
#include <QToolButton>

IntegrationsSettingsTab::IntegrationsSettingsTab(const SettingsContext& context, QWidget* parent)
    : SettingsForm(context.settings, QStringLiteral("Connected Apps"), parent), m_context(context)
{
    m_network = new QNetworkAccessManager(this);
    SettingsStore* store = &context.settings;

    QVBoxLayout* hooks = section(QStringLiteral("Webhooks"));
    toggle(hooks, QStringLiteral("Enable Webhook"), Settings::webhookEnabled);
    auto* fields = new QWidget(hooks->parentWidget());
    auto* column = new QVBoxLayout(fields);
    column->setContentsMargins(0, 0, 0, 0);
    hooks->addWidget(fields);
    textField(column, QStringLiteral("Webhook URL"), Settings::webhookURL, QStringLiteral("https://example.com/hook"));
    secretField(column, QStringLiteral("Authorization Token (Bearer)"), QString::fromLatin1(kWebhookTokenKey));
    choice(column, QStringLiteral("Trigger"), Settings::webhookTrigger,
           {{QStringLiteral("Manual only"), QStringLiteral("manual")},
            {QStringLiteral("All transcriptions"), QStringLiteral("allNotes")},
            {QStringLiteral("Tagged transcriptions"), QStringLiteral("tagged")}});
    auto* tagsHost = new QWidget(fields);
    auto* tagsColumn = new QVBoxLayout(tagsHost);
    tagsColumn->setContentsMargins(0, 0, 0, 0);
    column->addWidget(tagsHost);
    textField(tagsColumn, QStringLiteral("Filter tags (comma-separated)"), Settings::webhookFilterTags);
    follow(Settings::webhookTrigger, tagsHost, [store, tagsHost] {
        tagsHost->setVisible(store->value(Settings::webhookTrigger) == QLatin1String("tagged"));
    });
    auto* testRow = new QHBoxLayout;
    m_test = new QPushButton(QStringLiteral("Test Connection"), fields);
    connect(m_test, &QPushButton::clicked, this, &IntegrationsSettingsTab::testConnection);
    testRow->addWidget(m_test);
    m_result = ScreenWidgets::text(QString(), Theme::font(11, QFont::Normal), Theme::themeError(), fields);
    m_result->setObjectName(QStringLiteral("webhookTestResult"));
    m_result->setWordWrap(true);
    testRow->addWidget(m_result, 1);
    column->addLayout(testRow);
    caption(column, QStringLiteral("POST request with JSON payload: title, transcript, summary, tags, duration, speakers, language. "
                                   "Redirects are not followed, so the token only goes to this address."));
    follow(Settings::webhookEnabled, fields, [store, fields] { fields->setVisible(store->value(Settings::webhookEnabled)); });

    QVBoxLayout* notes = section(QStringLiteral("Note-Taking Apps"));
    QVBoxLayout* obsidian = disclosure(notes, QStringLiteral("doc.text"), QColor(0x80, 0x5A, 0xD5), QStringLiteral("Obsidian"),
                                       Settings::integrationObsidian);
    textField(obsidian, QStringLiteral("Vault name"), Settings::integrationObsidianVault);
    textField(obsidian, QStringLiteral("Folder (default: Quorvel)"), Settings::integrationObsidianFolder);
    toggle(obsidian, QStringLiteral("Append to daily note"), Settings::integrationObsidianDaily);
    toggle(obsidian, QStringLiteral("YAML frontmatter (tags, date, duration)"), Settings::integrationObsidianFrontmatter);
    toggle(notes, QStringLiteral("Drafts"), Settings::integrationDrafts)->setIcon(
        Icons::symbol(QStringLiteral("square.and.pencil"), Theme::themeInfo()));
    toggle(notes, QStringLiteral("Bear"), Settings::integrationBear)->setIcon(
        Icons::symbol(QStringLiteral("pawprint.fill"), Theme::themeError()));
    QVBoxLayout* craft = disclosure(notes, QStringLiteral("doc.richtext"), Theme::themeInfo(), QStringLiteral("Craft"),
                                    Settings::integrationCraft);
    textField(craft, QStringLiteral("Space ID (optional)"), Settings::integrationCraftSpace);
    QHBoxLayout* share = row(notes, QString());
    share->insertWidget(0, ScreenWidgets::symbol(QStringLiteral("note.text"), QColor(0xD6, 0x9E, 0x2E), 14, notes->parentWidget()));
    share->insertWidget(1, ScreenWidgets::text(QStringLiteral("Other note apps"), Theme::font(13, QFont::Normal), Theme::themeTextPrimary(),
                                               notes->parentWidget()));
    share->addWidget(ScreenWidgets::text(QStringLiteral("Via the Share menu"), Theme::font(11, QFont::Normal), Theme::themeTextSecondary(),
                                         notes->parentWidget()));

    QVBoxLayout* apis = section(QStringLiteral("API Integrations"));
    QVBoxLayout* notion = disclosure(apis, QStringLiteral("square.stack.3d.up"), Theme::themeTextPrimary(), QStringLiteral("Notion"),
                                     Settings::integrationNotion);
    secretField(notion, QStringLiteral("API Key"), QString::fromLatin1(kNotionKey));
    textField(notion, QStringLiteral("Parent Page/Database ID"), Settings::integrationNotionParent);
    caption(notion, QStringLiteral("Create an integration key at https://www.notion.so/my-integrations and paste it here."));

    QVBoxLayout* footer = section(QString());
    caption(footer, QStringLiteral("Connected apps receive transcriptions automatically or via Share menu. Configure triggers per app above."));
    m_secretsPlace = caption(footer, QStringLiteral("Checking where secrets are kept..."));
    m_secretsPlace->setObjectName(QStringLiteral("secretsPlace"));
    SecretStore::shared().backendName(this, [this](const std::expected<QString, QString>& name) {
        // The key file's path has no space to wrap at: it may break after each slash instead.
        if (name)
            showStatus(m_secretsPlace, QStringLiteral("Secrets are kept in %1.").arg(QString(*name).replace(QLatin1Char('/'), QStringLiteral("/\u200B"))), false);
        else
            showStatus(m_secretsPlace, name.error(), true);
    });
    finish();
}

struct IntegrationsSettingsTab::SecretField {
    QString key;
    QLineEdit* field = nullptr;
    QLabel* status = nullptr;
    QPushButton* retry = nullptr;
    bool edited = false;            ///< the user typed before the stored value came
    bool saving = false;            ///< a save has not answered yet
    std::optional<QString> pending; ///< typed meanwhile, saved once it has
};

IntegrationsSettingsTab::~IntegrationsSettingsTab()
{
    for (const auto& secret : m_secrets)
        if (secret->pending)
            SecretStore::shared().setSecret(secret->key, *secret->pending, nullptr, {});
}

void IntegrationsSettingsTab::showStatus(QLabel* label, const QString& text, bool problem)
{
    label->setText(text);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, problem ? Theme::themeError() : Theme::themeTextSecondary());
    label->setPalette(pal);
    label->setVisible(!text.isEmpty());
}

QLineEdit* IntegrationsSettingsTab::secretField(QVBoxLayout* section, const QString& title, const QString& key)
{
    auto* field = new QLineEdit(section->parentWidget());
    field->setObjectName(key);
    field->setAccessibleName(title);
    field->setEchoMode(QLineEdit::Password);
    field->setMinimumWidth(240);
    QHBoxLayout* line = row(section, title);
    line->addWidget(field);
    auto* statusLine = new QHBoxLayout;
    QLabel* status = ScreenWidgets::text(QString(), Theme::font(11, QFont::Normal), Theme::themeTextSecondary(), section->parentWidget());
    status->setObjectName(key + QStringLiteral(":status"));
    status->setWordWrap(true);
    statusLine->addWidget(status, 1);
    auto* retry = new QPushButton(QStringLiteral("Try Again"), section->parentWidget());
    retry->setObjectName(key + QStringLiteral(":retry"));
    retry->hide();
    statusLine->addWidget(retry, 0, Qt::AlignTop);
    section->addLayout(statusLine);
    showStatus(status, QStringLiteral("Checking..."), false);

    m_secrets.push_back(std::make_unique<SecretField>(SecretField{key, field, status, retry}));
    SecretField* secret = m_secrets.back().get();
    SecretStore::shared().secret(key, this, [secret](const std::expected<QString, QString>& stored) {
        // What the user typed meanwhile stands; its own save says how that went.
        if (secret->edited)
            return;
        if (stored) {
            secret->field->setText(*stored);
            showStatus(secret->status, QString(), false);
        } else {
            showStatus(secret->status, QStringLiteral("The saved secret could not be read: %1").arg(stored.error()), true);
        }
    });
    connect(field, &QLineEdit::textEdited, this, [this, secret](const QString& text) {
        secret->edited = true;
        saveSecret(*secret, text);
    });
    connect(retry, &QPushButton::clicked, this, [this, secret] { saveSecret(*secret, secret->field->text()); });
    return field;
}

void IntegrationsSettingsTab::saveSecret(SecretField& secret, const QString& text)
{
    if (secret.saving) {
        secret.pending = text;
        return;
    }
    secret.saving = true;
    secret.retry->hide();
    showStatus(secret.status, QStringLiteral("Saving..."), false);
    SecretStore::shared().setSecret(secret.key, text, this, [this, s = &secret](const std::expected<void, QString>& stored) {
        s->saving = false;
        if (s->pending) {
            const QString next = *std::exchange(s->pending, std::nullopt);
            saveSecret(*s, next);
            return;
        }
        if (stored) {
            showStatus(s->status, QString(), false);
        } else {
            showStatus(s->status, QStringLiteral("The secret could not be stored: %1").arg(stored.error()), true);
            s->retry->show();
        }
    });
}

QLabel* IntegrationsSettingsTab::appLabel(QVBoxLayout* section, const QString& symbol, const QColor& tint, const QString& name)
{
    return ScreenWidgets::symbol(symbol, tint, 14, section->parentWidget());
}

QVBoxLayout* IntegrationsSettingsTab::disclosure(QVBoxLayout* section, const QString& symbol, const QColor& tint, const QString& name,
                                                 const Setting<bool>& setting)
{
    auto* header = new QHBoxLayout;
    auto* arrow = new QToolButton(section->parentWidget());
    arrow->setObjectName(QStringLiteral("disclose:") + name);
    arrow->setArrowType(Qt::RightArrow);
    arrow->setAutoRaise(true);
    header->addWidget(arrow);
    header->addWidget(appLabel(section, symbol, tint, name));
    auto* holder = new QVBoxLayout;
    ToggleSwitch* sw = toggle(holder, name, setting);
    header->addLayout(holder, 1);
    section->addLayout(header);
    auto* body = new QWidget(section->parentWidget());
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(28, 0, 0, 0);
    body->hide();
    section->addWidget(body);
    connect(arrow, &QToolButton::clicked, body, [arrow, body] {
        body->setVisible(!body->isVisible());
        arrow->setArrowType(body->isVisible() ? Qt::DownArrow : Qt::RightArrow);
    });
    Q_UNUSED(sw);
    return column;
}

void IntegrationsSettingsTab::showResult(const QString& text)
{
    m_testResult = text;
    m_result->setText(text);
    QPalette pal = m_result->palette();
    pal.setColor(QPalette::WindowText, text.contains(QLatin1String("Success")) ? ScreenWidgets::green() : Theme::themeError());
    m_result->setPalette(pal);
}

void IntegrationsSettingsTab::testConnection()
{
    const QString url = settings().value(Settings::webhookURL);
    if (!WebhookTest::build(url, QString(), m_context.clock.now())) {
        showResult(QStringLiteral("Invalid URL"));
        return;
    }
    showResult(QStringLiteral("Testing..."));
    // The token is read from the secret store first, off the main thread.
    SecretStore::shared().secret(QString::fromLatin1(kWebhookTokenKey), this, [this, url](const std::expected<QString, QString>& token) {
        if (!token) {
            showResult(QStringLiteral("Failed: %1").arg(token.error()));
            return;
        }
        showResult(WebhookTest::send(*m_network, url, *token, m_context.clock.now(), this, [this](const QString& result) { showResult(result); }));
    });
}

#include "moc_IntegrationsSettingsTab.cpp"
