#pragma once
// What a recognition engine publishes about its model, each with its change signal: whether it
// is loaded, whether it is busy, and how far a load has come (a fraction and a status line).
// The engines set these on the main thread; screens and the app state read and follow them.

#include "Dictation/SpeechModelUsage.h"

#include <QObject>
#include <QString>

class PublishedSpeechEngine : public QObject, public ManagedSpeechEngine {
    Q_OBJECT
public:
    using QObject::QObject;

    bool isLoaded() const override { return m_isLoaded; }
    bool isTranscribing() const { return m_isTranscribing; }
    double loadingProgress() const { return m_loadingProgress; }
    QString loadingStatus() const { return m_loadingStatus; }

signals:
    void isLoadedChanged();
    void isTranscribingChanged();
    void loadingProgressChanged();
    void loadingStatusChanged();
    void errorChanged();

protected:
    void setLoaded(bool v) { m_isLoaded = v; emit isLoadedChanged(); }
    void setTranscribing(bool v) { m_isTranscribing = v; emit isTranscribingChanged(); }
    void setProgress(double v) { m_loadingProgress = v; emit loadingProgressChanged(); }
    void setStatus(const QString& v) { m_loadingStatus = v; emit loadingStatusChanged(); }

private:
    bool m_isLoaded = false;
    bool m_isTranscribing = false;
    double m_loadingProgress = 0;
    QString m_loadingStatus;
};
