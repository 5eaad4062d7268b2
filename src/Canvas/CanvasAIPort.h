#pragma once
// What the canvas editors ask of the language model: a canvas built from a note, a canvas
// restructured by an instruction, one section expanded, and a diagram scene. The app's own port
// runs them on the study tools' service (`StudyAIService`); tests hand the screens a port of
// their own, or the real service with a recorded model.

#include "Study/StudyAIService.h"

class CanvasAIPort {
public:
    virtual ~CanvasAIPort() = default;
    virtual void buildCanvas(const Meeting& note, StudyCompletion<TranscriptionDynamicCanvas> done) = 0;
    virtual void restructureCanvas(const QString& outline, const QString& instruction, StudyCompletion<TranscriptionDynamicCanvas> done) = 0;
    virtual void expandSection(const QString& sectionTitle, const QString& sectionContent, const TranscriptionDynamicCanvas& canvas,
                               StudyCompletion<TranscriptionDynamicCanvas> done) = 0;
    virtual void generateDiagram(const Meeting& note, const std::optional<QString>& instruction, StudyCompletion<QByteArray> done) = 0;
};

/// The port over a study service (the shared one by default).
class StudyCanvasAI : public CanvasAIPort {
public:
    explicit StudyCanvasAI(StudyAIService* service = nullptr) : m_service(service) {}
    void buildCanvas(const Meeting& note, StudyCompletion<TranscriptionDynamicCanvas> done) override;
    void restructureCanvas(const QString& outline, const QString& instruction, StudyCompletion<TranscriptionDynamicCanvas> done) override;
    void expandSection(const QString& sectionTitle, const QString& sectionContent, const TranscriptionDynamicCanvas& canvas,
                       StudyCompletion<TranscriptionDynamicCanvas> done) override;
    void generateDiagram(const Meeting& note, const std::optional<QString>& instruction, StudyCompletion<QByteArray> done) override;
    /// The app's port, over `StudyAIService::shared()`.
    static CanvasAIPort& shared();

private:
    StudyAIService& service() const { return m_service ? *m_service : StudyAIService::shared(); }
    StudyAIService* m_service;
};
