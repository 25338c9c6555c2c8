#pragma once

#include "AtSpiConnection.h"
#include "AtSpiElement.h"
#include "Platform/Accessibility.h"

#include <optional>

// Answers that need no bus request, from what the handle or the focus context already holds; absent when a
// request is needed. Any thread.
std::optional<Accessibility::Value> knownAnswer(const AtSpiElement &handle, const QString &name);
std::optional<Accessibility::Value> knownParameterized(const AtSpiElement &handle, const QString &name,
                                                       const Accessibility::Value &parameter);

// Attributes AT-SPI has nothing for (text markers, marked text of input methods): absent without asking.
bool hasNoCounterpart(const QString &name);

// An element of the focus context, wrapped with its role (any thread: the context holds a reference and its
// application's connection is already adopted).
Accessibility::Element contextElement(const AtSpiElement &from, const AtSpiConnection::FocusContext::Link &link);
