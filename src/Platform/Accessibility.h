#pragma once

// Access to other applications' user-interface elements.
class Accessibility
{
public:
    virtual ~Accessibility() = default;

    static Accessibility &shared();
    // Installs a replacement (tests and the desktop backend); nullptr restores the default. Caller owns it.
    static void setShared(Accessibility *accessibility);

    // Whether the process may use accessibility; with prompt, also asks the user to allow it when not.
    virtual bool isProcessTrusted(bool prompt) = 0;
};
