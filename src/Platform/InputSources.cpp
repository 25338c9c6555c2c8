#include "InputSources.h"

#include "Support/SharedInstance.h"

namespace {

// Used until a desktop backend installs itself: one ASCII-capable US layout.
class DefaultInputSources final : public InputSources
{
public:
    std::optional<Source> current() const override { return Source{QStringLiteral("xkb:us"), true}; }
    QList<Source> enabled() const override { return {*current()}; }
    std::optional<QString> characterForKey(qint64 keyCode) const override
    {
        // The lettered keys of the ANSI layout, by their virtual key codes.
        static const char *const letters = "asdfhgzxcv?bqweryt123465=97-80]ou[ip?lj'k;\\,/nm.";
        if (keyCode < 0 || keyCode >= qint64(qstrlen(letters)) || letters[keyCode] == '?')
            return std::nullopt;
        return QString(QLatin1Char(letters[keyCode]));
    }
};

} // namespace

InputSources &InputSources::shared()
{
    return SharedInstance<InputSources>::orDefault<DefaultInputSources>();
}

void InputSources::setShared(InputSources *sources)
{
    SharedInstance<InputSources>::install(sources);
}
