#include "UI/Settings/MicrophoneSettingsTab.h"

#include "Base/CountText.h"
#include "Base/Theme.h"
#include "Platform/SettingsStore.h"
#include "Dictation/SettingsTable.h"
#include "Platform/WorkPool.h"

#include <QFutureWatcher>
#include <QPushButton>
#include <QtConcurrent/QtConcurrentRun>

MicrophoneSettingsPlaceholder::SourceLister& MicrophoneSettingsPlaceholder::sourceLister()
{
    static SourceLister lister = [] { return AudioSources::list(); };
    return lister;
}

MicrophoneSettingsPlaceholder::MicrophoneSettingsPlaceholder(const SettingsContext& context, QWidget* parent)
    : SettingsForm(context.settings, QStringLiteral("Microphone"), parent), m_store(context.settings)
{
    QVBoxLayout* input = section(QStringLiteral("Audio Input"));
    m_picker = new QComboBox(input->parentWidget());
    m_picker->setObjectName(Settings::preferredMicDevice.key);
    m_picker->setAccessibleName(QStringLiteral("Microphone"));
    m_picker->setMinimumWidth(280);
    row(input, QStringLiteral("Microphone"))->addWidget(m_picker);
    connect(m_picker, &QComboBox::activated, this, [this](int index) { m_store.set(Settings::preferredMicDevice, m_picker->itemData(index).toString()); });
    auto* refresh = new QPushButton(QStringLiteral("Refresh Devices"), input->parentWidget());
    connect(refresh, &QPushButton::clicked, this, &MicrophoneSettingsPlaceholder::refreshDevices);
    input->addWidget(refresh, 0, Qt::AlignLeft);
    m_status = caption(input, QString());
    caption(input, QStringLiteral("Dictation records from the chosen microphone; a microphone that is gone falls back to the system default."));
    refreshDevices();
    finish();
}

void MicrophoneSettingsPlaceholder::refreshDevices()
{
    // The sound server is asked on a worker thread (it may take its time, or never answer
    // within its deadline); the list fills in when the answer is back. A newer refresh wins.
    const int request = ++m_requests;
    m_listing = true;
    {
        const QSignalBlocker block(m_picker);
        m_picker->clear();
        m_picker->addItem(QStringLiteral("System Default"), QStringLiteral("default"));
        m_picker->setCurrentIndex(indexOfData(m_picker, m_store.value(Settings::preferredMicDevice)));
    }
    m_status->setText(QStringLiteral("Looking for microphones…"));
    auto* watcher = new QFutureWatcher<Sources>(this);
    connect(watcher, &QFutureWatcher<Sources>::finished, this, [this, watcher, request] {
        watcher->deleteLater();
        if (request == m_requests)
            showDevices(watcher->result());
    });
    watcher->setFuture(QtConcurrent::run(WorkPool::instance(), [lister = sourceLister()] { return lister(); }));
}

void MicrophoneSettingsPlaceholder::showDevices(const Sources& sources)
{
    const QSignalBlocker block(m_picker);
    m_picker->clear();
    m_picker->addItem(QStringLiteral("System Default"), QStringLiteral("default"));
    if (sources) {
        for (const AudioSources::Source& s : *sources)
            m_picker->addItem(s.description, s.name);
        // No listed input is not no microphone: the sound server's default input still records.
        m_status->setText(sources->isEmpty() ? QStringLiteral("No microphone is listed; the sound server's default input is used.")
                                             : CountText::of(sources->size(), QStringLiteral("microphone"), QStringLiteral("microphones")) + QStringLiteral(" found."));
    } else {
        m_status->setText(AudioSources::description(sources.error()));
    }
    // A stored device that is not connected now selects nothing and stays stored.
    m_picker->setCurrentIndex(indexOfData(m_picker, m_store.value(Settings::preferredMicDevice)));
    m_listing = false;
    emit devicesListed();
}

#include "moc_MicrophoneSettingsTab.cpp"
