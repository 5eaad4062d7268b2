#include "UI/Settings/SettingsForm.h"

#include "Base/Theme.h"
#include "Platform/SettingsStore.h"
#include "UI/Kit/ScreenWidgets.h"

#include <QHBoxLayout>
#include <QPushButton>

SettingsForm::SettingsForm(SettingsStore& settings, const QString& title, QWidget* parent) : QScrollArea(parent), m_settings(settings)
{
    setObjectName(QStringLiteral("settingsTab"));
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    m_body = new QWidget(this);
    m_body->setObjectName(QStringLiteral("settingsTabBody"));
    m_column = new QVBoxLayout(m_body);
    m_column->setContentsMargins(24, 20, 24, 20);
    m_column->setSpacing(14);
    m_column->addWidget(ScreenWidgets::text(title, Theme::font(22, QFont::Bold, Theme::FontDesign::Rounded), Theme::themeTextPrimary(), m_body));
    setWidget(m_body);
}

QVBoxLayout* SettingsForm::section(const QString& title)
{
    if (!title.isEmpty())
        m_column->addWidget(ScreenWidgets::text(title, Theme::font(13, QFont::DemiBold), Theme::themeTextSecondary(), m_body));
    auto* card = new Card(m_body, Theme::themeSurface(), Theme::themeBorder(), 10);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(10);
    m_column->addWidget(card);
    return column;
}

QVBoxLayout* SettingsForm::section(const QString& title, const QString& symbol)
{
    auto* header = new QWidget(m_body);
    header->setObjectName(QStringLiteral("sectionHeader:") + title);
    header->setAccessibleName(title);
    auto* line = new QHBoxLayout(header);
    line->setContentsMargins(0, 0, 0, 0);
    QLabel* label = ScreenWidgets::text(title, Theme::font(13, QFont::DemiBold), Theme::themeTextSecondary(), header);
    label->setWordWrap(false);
    line->addWidget(label);
    line->addStretch();
    line->addWidget(ScreenWidgets::symbol(symbol, Theme::themeTextSecondary(), 14, header));
    m_column->addWidget(header);
    return section(QString());
}

QLabel* SettingsForm::caption(QVBoxLayout* section, const QString& text, const QColor& color)
{
    QLabel* label = ScreenWidgets::text(text, Theme::font(11, QFont::Normal), color.isValid() ? color : Theme::themeTextSecondary(),
                                        section->parentWidget());
    label->setWordWrap(true);
    section->addWidget(label);
    return label;
}

QHBoxLayout* SettingsForm::row(QVBoxLayout* section, const QString& title)
{
    auto* line = new QHBoxLayout;
    line->addWidget(ScreenWidgets::text(title, Theme::font(13, QFont::Normal), Theme::themeTextPrimary(), section->parentWidget()));
    line->addStretch();
    section->addLayout(line);
    return line;
}

void SettingsForm::followKey(const QString& key, QObject* context, std::function<void()> refresh)
{
    refresh();
    connect(&m_settings, &SettingsStore::changed, context, [key, refresh](const QString& changed) {
        if (changed == key)
            refresh();
    });
}

ToggleSwitch* SettingsForm::toggle(QVBoxLayout* section, const QString& title, const Setting<bool>& setting)
{
    auto* box = new ToggleSwitch(title, section->parentWidget());
    box->setObjectName(setting.key);
    box->setFont(Theme::font(13, QFont::Normal));
    section->addWidget(box);
    SettingsStore* store = &m_settings;
    follow(setting, box, [box, store, setting] {
        const QSignalBlocker block(box);
        box->setChecked(store->value(setting));
    });
    connect(box, &QCheckBox::clicked, this, [store, setting](bool on) { store->set(setting, on); });
    return box;
}

int SettingsForm::indexOfData(const QComboBox* combo, const QVariant& value)
{
    for (int i = 0; i < combo->count(); ++i)
        if (combo->itemData(i) == value)
            return i;
    return -1;
}

QComboBox* SettingsForm::boundCombo(QVBoxLayout* section, const QString& title, const QString& key, const QList<QPair<QString, QVariant>>& choices,
                                    std::function<QVariant()> read, std::function<void(const QVariant&)> write)
{
    auto* combo = new QComboBox(section->parentWidget());
    combo->setObjectName(key);
    combo->setAccessibleName(title);
    for (const auto& [label, value] : choices)
        combo->addItem(label, value);
    row(section, title)->addWidget(combo);
    // A stored value that is none of the choices selects nothing.
    followKey(key, combo, [combo, read] {
        const QSignalBlocker block(combo);
        combo->setCurrentIndex(indexOfData(combo, read()));
    });
    connect(combo, &QComboBox::activated, this, [combo, write](int index) { write(combo->itemData(index)); });
    return combo;
}

QComboBox* SettingsForm::choice(QVBoxLayout* section, const QString& title, const Setting<QString>& setting,
                                const QList<QPair<QString, QString>>& choices)
{
    QList<QPair<QString, QVariant>> items;
    for (const auto& [label, value] : choices)
        items.append({label, value});
    SettingsStore* store = &m_settings;
    return boundCombo(section, title, setting.key, items, [store, setting] { return QVariant(store->value(setting)); },
                      [store, setting](const QVariant& v) { store->set(setting, v.toString()); });
}

QComboBox* SettingsForm::wholeNumberChoice(QVBoxLayout* section, const QString& title, const Setting<qint64>& setting,
                                           const QList<QPair<QString, qint64>>& choices)
{
    QList<QPair<QString, QVariant>> items;
    for (const auto& [label, value] : choices)
        items.append({label, value});
    SettingsStore* store = &m_settings;
    return boundCombo(section, title, setting.key, items,
                      [store, setting] {
                          // Absent: the default; not an integer: nothing.
                          if (!store->contains(setting))
                              return QVariant(setting.fallback);
                          const auto stored = store->lookup(setting);
                          return stored ? QVariant(*stored) : QVariant();
                      },
                      [store, setting](const QVariant& v) { store->set(setting, v.toLongLong()); });
}

QLineEdit* SettingsForm::textField(QVBoxLayout* section, const QString& title, const Setting<QString>& setting,
                                   const QString& placeholder)
{
    auto* field = new QLineEdit(section->parentWidget());
    field->setObjectName(setting.key);
    field->setAccessibleName(title);
    field->setPlaceholderText(placeholder);
    field->setMinimumWidth(240);
    row(section, title)->addWidget(field);
    SettingsStore* store = &m_settings;
    follow(setting, field, [field, store, setting] {
        const QString value = store->value(setting);
        if (field->text() != value) {
            const QSignalBlocker block(field);
            field->setText(value);
        }
    });
    connect(field, &QLineEdit::textEdited, this, [store, setting](const QString& text) { store->set(setting, text); });
    return field;
}

ToggleSwitch* SettingsForm::functionToggle(QVBoxLayout* section, const QString& title, std::function<bool()> get, std::function<void(bool)> set)
{
    auto* box = new ToggleSwitch(title, section->parentWidget());
    box->setObjectName(title);
    box->setFont(Theme::font(13, QFont::Normal));
    box->setChecked(get());
    section->addWidget(box);
    connect(box, &QCheckBox::clicked, this, [set](bool on) { set(on); });
    return box;
}

void SettingsForm::refreshToggle(ToggleSwitch* box, const std::function<bool()>& get)
{
    const QSignalBlocker block(box);
    box->setChecked(get());
}

QAbstractButton* SettingsForm::linkRow(QVBoxLayout* section, const QString& symbol, const QString& title, const QUrl& url,
                                       std::function<void(const QUrl&)> open)
{
    auto* button = new QPushButton(section->parentWidget());
    button->setObjectName(title);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    auto* line = new QHBoxLayout(button);
    line->setContentsMargins(4, 2, 4, 2);
    if (!symbol.isEmpty())
        line->addWidget(ScreenWidgets::symbol(symbol, Color::accent(m_settings), 14, button));
    line->addWidget(ScreenWidgets::text(title, Theme::font(13, QFont::Normal), Theme::themeTextPrimary(), button));
    line->addStretch();
    line->addWidget(ScreenWidgets::symbol(QStringLiteral("arrow.up.right.square"), Theme::themeTextSecondary(), 14, button));
    button->setMinimumHeight(28);
    button->setToolTip(url.isValid() ? url.toString() : QStringLiteral("The web site is not set in this build."));
    button->setEnabled(url.isValid());
    connect(button, &QPushButton::clicked, this, [url, open] {
        if (open)
            open(url);
    });
    section->addWidget(button);
    return button;
}

QLabel* SettingsForm::valueRow(QVBoxLayout* section, const QString& title, const QString& value)
{
    QLabel* label = ScreenWidgets::text(value, Theme::font(13, QFont::Normal), Theme::themeTextSecondary(), section->parentWidget());
    label->setObjectName(title);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    row(section, title)->addWidget(label);
    return label;
}

void SettingsForm::addToBody(QWidget* widget, int stretch)
{
    widget->setParent(m_body);
    m_column->addWidget(widget, stretch);
}

void SettingsForm::finish() { m_column->addStretch(1); }

#include "moc_SettingsForm.cpp"
