#pragma once

// The one instance of T that code may reach without being handed it, behind T::shared() and T::setShared():
// the instance installed, else T's default. Installed from the main thread before anything that reads it runs;
// whoever installs it keeps ownership and installs nullptr (the default again) before it goes.
template <typename T>
class SharedInstance
{
public:
    // The installed instance, else one Default made at its first need and kept until the process ends.
    template <typename Default>
    static T &orDefault()
    {
        if (s_installed)
            return *s_installed;
        static Default fallback;
        return fallback;
    }

    // The installed instance, else what fallback() returns; fallback is called only while none is installed.
    template <typename Fallback>
    static T &orElse(Fallback fallback)
    {
        return s_installed ? *s_installed : fallback();
    }

    static void install(T *instance) { s_installed = instance; }

private:
    static inline T *s_installed = nullptr;
};
