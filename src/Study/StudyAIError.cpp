#include "Study/StudyAIError.h"

QString StudyAIError::incompleteResponseText()
{
    return QStringLiteral("The model response was incomplete. Try again or use a shorter source.");
}

QString StudyAIError::errorDescription() const
{
    switch (kind) {
    case Kind::parseFailed: return QStringLiteral("Couldn't parse the model's response: ") + underlying;
    case Kind::emptyResponse: return QStringLiteral("The model returned an empty response.");
    }
    return {};
}
