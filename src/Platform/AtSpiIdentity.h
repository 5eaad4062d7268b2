#pragma once
// A stable identity of an accessible element: its application's bus name and its object path,
// the same for every handle on the same element. Read on the accessibility thread.

#include <QString>

class AtSpiElement;

namespace AtSpiIdentity {
QString of(const AtSpiElement& element);
}
