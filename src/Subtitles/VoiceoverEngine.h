#pragma once
// Holds a voice-over job: its segments (text to be spoken at a time, with a voice, volume and
// speed), its progress and its last error, with the system voice as its synthesizer. It offers
// no operations yet; nothing creates one.

#include "Speech/SpeechSynthesizer.h"

#include <QJsonObject>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QUuid>
#include <memory>
#include <optional>

struct VoiceoverSegment {
    QUuid id = QUuid::createUuid();
    QString text;
    double startTime = 0;
    double duration = 0;
    QString voiceId;
    std::optional<QString> audioPath;
    double volume = 1.0;
    double speed = 1.0;
    bool operator==(const VoiceoverSegment&) const = default;

    QJsonObject toJson() const;
    static std::optional<VoiceoverSegment> fromJson(const QJsonObject& object);
};

class VoiceoverEngine : public QObject {
    Q_OBJECT
public:
    struct VoiceoverError {
        enum class Kind { generationFailed, exportFailed, noSegments };
        Kind kind;
        QString detail;
        QString description() const;
    };

    explicit VoiceoverEngine(QObject* parent = nullptr);
    ~VoiceoverEngine() override;

    bool isProcessing() const { return m_isProcessing; }
    double progress() const { return m_progress; }
    const QList<VoiceoverSegment>& segments() const { return m_segments; }
    const std::optional<VoiceoverError>& error() const { return m_error; }
    SpeechSynthesizer& synthesizer() { return *m_synthesizer; }
    void setSynthesizer(std::unique_ptr<SpeechSynthesizer> synthesizer);

signals:
    void changed();

private:
    bool m_isProcessing = false;
    double m_progress = 0;
    QList<VoiceoverSegment> m_segments;
    std::optional<VoiceoverError> m_error;
    std::unique_ptr<SpeechSynthesizer> m_synthesizer;
    QList<QMetaObject::Connection> m_cancellables;
};
