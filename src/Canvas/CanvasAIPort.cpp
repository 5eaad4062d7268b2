#include "Canvas/CanvasAIPort.h"

void StudyCanvasAI::buildCanvas(const Meeting& note, StudyCompletion<TranscriptionDynamicCanvas> done)
{
    service().buildCanvas(note, std::move(done));
}

void StudyCanvasAI::restructureCanvas(const QString& outline, const QString& instruction, StudyCompletion<TranscriptionDynamicCanvas> done)
{
    service().restructureCanvas(outline, instruction, std::move(done));
}

void StudyCanvasAI::expandSection(const QString& sectionTitle, const QString& sectionContent, const TranscriptionDynamicCanvas& canvas,
                                  StudyCompletion<TranscriptionDynamicCanvas> done)
{
    service().expandSection(sectionTitle, sectionContent, canvas, std::move(done));
}

void StudyCanvasAI::generateDiagram(const Meeting& note, const std::optional<QString>& instruction, StudyCompletion<QByteArray> done)
{
    service().generateDiagram(note, instruction, std::move(done));
}

CanvasAIPort& StudyCanvasAI::shared()
{
    static StudyCanvasAI port;
    return port;
}
