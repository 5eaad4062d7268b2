#pragma once
// The selection assistant's accessibility reader. For now the one test others need of it:
// whether an element is a password field.

class AtSpiElement;

class LiveSelectionReader {
public:
    /// True when the element is a password field (its role says so); false when it can't be read.
    static bool isSecureField(const AtSpiElement& element);
};
