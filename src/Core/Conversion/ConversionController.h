#pragma once

#include <QVariantMap>

// Takes one trigger press from the checks through the request to the replacement. For now it holds what the
// start-up sequence needs: the launch event's description of the environment.
class ConversionController
{
public:
    // Properties of the launch event "app.env": input sources, trigger defaults, settings, vocabulary size and
    // whether a token is stored.
    static QVariantMap environmentProps();
};
