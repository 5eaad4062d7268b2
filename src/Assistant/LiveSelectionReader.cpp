#include "Assistant/LiveSelectionReader.h"

#include "Platform/AtSpiAccess.h"

bool LiveSelectionReader::isSecureField(const AtSpiElement& element)
{
    return element && element.isPasswordField();
}
