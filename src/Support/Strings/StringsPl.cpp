/*
 * Supplies the Polish interface texts as a read-only view of a constant array. pl() defines the
 * array of key and text pairs inside itself and returns a span over it, so the rows go straight
 * from the source to the caller with no conversion or copy in between. The array is built while
 * compiling and is not changed afterwards; calls share that one array and need no setup or
 * particular order. The caller does the remaining work, such as finding a key and filling
 * placeholders, because this code returns the rows as written.
 */
#include "LocalizationTables.h"

std::span<const LocalizationTables::Entry> LocalizationTables::pl()
{
    // Lasting settings use the imperfective verb, while one-off commands use the perfective:
    // gen.autoUpdate has "sprawdzaj", menu.check_updates has "Sprawdź". Past actions of the user
    // are put impersonally, as in "wpisano", which avoids choosing a masculine or feminine form.
    // "Wysoka" and "Normalna" are feminine to agree with "Jakość" and "Szybkość"; gen.qualitySub
    // and gen.speedSub quote "Wysoka", so a renamed option must be changed there too. Quotation
    // marks inside texts are the Polish „ and ”, which need no escaping, whereas a plain double
    // quote would end the literal. onb.demoBefore lacks its diacritics so that onb.demoAfter can
    // restore them: "dziekuje" becomes "dziękuję".
    static constexpr Entry list[] = {
        {"menu.pause", "Wstrzymaj Velloq"},
        {"menu.resume", "Wznów Velloq"},
        {"menu.permissionNeeded", "Wymagane uprawnienie dostępności…"},
        {"menu.settings", "Ustawienia…"},
        {"menu.check_updates", "Sprawdź uaktualnienia…"},
        {"menu.about", "Velloq – informacje"},
        {"menu.quit", "Zakończ Velloq"},
        {"menu.guide", "Pierwsze kroki"},

        {"settings.title", "Ustawienia"},

        {"tab.general", "Ogólne"},
        {"tab.privacy", "Prywatność"},
        {"tab.account", "Konto"},
        {"tab.about", "Informacje"},
        {"tab.usage", "Wykorzystanie"},
        {"tab.permissions", "Uprawnienia"},
        {"tab.dictionary", "Słownik"},

        {"sub.general", "Klawisze wyzwalające, konwersja i język"},
        {"sub.privacy", "Co jest przechowywane, a co wysyłane"},
        {"sub.usage", "Twoje konwersje dziś i w tym miesiącu"},
        {"sub.account", "Logowanie i synchronizacja ustawień"},
        {"sub.about", "Velloq – informacje"},
        {"sub.permissions", "Czego aplikacja potrzebuje do działania"},
        {"sub.dictionary", "Twoje terminy i zamiany"},

        {"usage.today", "Dzisiaj"},
        {"usage.month", "Ten miesiąc"},
        {"usage.usedPct", "Wykorzystano %d%%"},
        {"usage.detail", "%d / %d konwersji · koszt %d%%"},
        {"usage.resets", "Reset: %@"},
        {"usage.plan", "Plan"},
        {"usage.lastUpdated", "Ostatnia aktualizacja: %@"},
        {"usage.error", "Nie udało się wczytać wykorzystania"},
        {"usage.retry", "Spróbuj ponownie"},
        {"usage.notSignedIn", "Zaloguj się, aby zobaczyć wykorzystanie"},
        {"usage.footer", "Obowiązują dwa limity: liczba konwersji i ich koszt. Liczy się ten, który osiągniesz pierwszy, "
                         "a pasek pokazuje bardziej restrykcyjny z nich. Wysoka jakość i wysoka szybkość kosztują "
                         "więcej."},

        {"common.systemDefault", "Systemowy"},
        {"common.grant", "Zezwól"},
        {"common.checkNow", "Sprawdź teraz"},
        {"common.add", "Dodaj"},
        {"common.granted", "Dozwolone"},
        {"common.back", "Wstecz"},

        {"acct.signedOutTitle", "Nie zalogowano"},
        {"acct.signedOutBody", "Zaloguj się, aby synchronizować ustawienia i słownik na wszystkich swoich komputerach"},
        {"acct.signIn", "Zaloguj się"},
        {"acct.signOut", "Wyloguj się"},
        {"acct.signedIn", "Zalogowano"},
        {"acct.sync", "Synchronizuj ustawienia"},
        {"acct.syncBody", "Te same ustawienia na każdym komputerze, na którym się zalogujesz"},
        {"acct.footer", "Logowanie otwiera się w przeglądarce. Velloq nigdy nie widzi Twojego hasła."},

        {"gen.trigger", "Klawisz wyzwalający"},
        {"gen.triggerSub", "Przepisuje to, co właśnie wpisano"},
        {"gen.triggerLine", "Klawisz wyzwalający dla wiersza"},
        {"gen.triggerLineSub", "Przepisuje cały wiersz przed kursorem"},
        {"gen.target", "Język docelowy"},
        {"gen.targetSub", "Język, w którym ma być Twój tekst"},
        {"gen.targetAuto", "Wykrywaj automatycznie"},
        {"gen.quality", "Jakość"},
        {"gen.qualitySub", "Jak starannie wprowadzane są poprawki. „Wysoka” zużywa ok. 1,7× więcej limitu"},
        {"gen.qualityFast", "Normalna"},
        {"gen.qualityAccurate", "Wysoka"},
        {"gen.speed", "Szybkość"},
        {"gen.speedSub", "Jak szybko odpowiadają konwersje. „Wysoka” zużywa ok. 2× więcej limitu"},
        {"gen.speedDefault", "Normalna"},
        {"gen.speedFast", "Wysoka"},
        {"gen.hud", "Pokazuj wskaźnik postępu"},
        {"gen.hudSub", "Mały wskaźnik przy tekście, gdy Velloq myśli"},
        {"gen.sound", "Odtwarzaj dźwięk po zakończeniu"},
        {"gen.language", "Język interfejsu"},
        {"gen.languageSub", "Język menu i ustawień"},
        {"gen.launchLogin", "Uruchamiaj Velloq po zalogowaniu"},
        {"gen.axNote", "macOS wymaga uprawnienia dostępności, aby widzieć naciskany klawisz i zastępować właśnie wpisany "
                       "tekst. Velloq nie odczytuje niczego więcej."},
        {"gen.footer", "Velloq przechowuje tylko to, co wpisano od ostatniej przerwy, i to wyłącznie w pamięci. Tekst jest "
                       "wysyłany do konwersji tylko po naciśnięciu klawisza wyzwalającego."},
        {"gen.autoUpdate", "Automatycznie sprawdzaj uaktualnienia"},
        {"gen.autoUpdateSub", "Szuka nowych wersji w tle"},
        {"gen.crashReports", "Wysyłaj raporty o awariach"},
        {"gen.crashReportsSub", "Tylko dane diagnostyczne – nigdy to, co piszesz"},

        {"shortcut.help", "Kliknij, a potem naciśnij wybrane klawisze"},
        {"shortcut.recording", "Nagrywanie… naciśnij klawisz (Esc, aby anulować)"},
        {"shortcut.needsModifier", "Wymagany jest co najmniej jeden klawisz modyfikujący"},
        {"shortcut.unavailable", "Ten skrót jest już używany przez inny program"},

        {"perm.ax", "Dostępność"},
        {"perm.axWhy", "Wykrywa klawisz wyzwalający i zastępuje właśnie wpisany tekst"},
        {"perm.granted", "Przyznano"},
        {"perm.notGranted", "Nie przyznano"},

        {"priv.buffer", "Wpisywany tekst zostaje w pamięci"},
        {"priv.bufferSub", "Ostatnie naciśnięcia klawiszy są trzymane tylko w pamięci i nigdy nie trafiają na dysk"},
        {"priv.secure", "Pola haseł są pomijane"},
        {"priv.secureSub", "Gdy w macOS działa bezpieczne wprowadzanie, Velloq całkowicie przestaje obserwować "
                           "klawiaturę"},
        {"priv.trigger", "Wysyłane tylko po naciśnięciu"},
        {"priv.triggerSub", "Nic nie opuszcza Twojego komputera, dopóki nie naciśniesz klawisza wyzwalającego"},
        {"priv.alwaysBadge", "Zawsze"},
        {"priv.improve", "Pomóż ulepszać Velloq"},
        {"priv.improveSub", "Udostępniaj teksty sprzed i po konwersji, aby poprawić dokładność. Poufne treści są maskowane "
                            "na serwerze"},
        {"priv.footer", "Velloq nie wyświetla reklam. Sieć jest używana tylko do konwersji po naciśnięciu klawisza "
                        "wyzwalającego, do synchronizacji ustawień po zalogowaniu oraz – jeśli to włączysz – do wysyłania "
                        "anonimowych danych pomagających ulepszać aplikację."},

        {"toast.converting", "Konwertowanie…"},
        {"toast.failed", "Konwersja nie powiodła się – tekst pozostał bez zmian"},
        {"toast.nothingToFix", "Nie było nic do poprawienia"},
        {"toast.kanaUnreadable", "Wprowadzanie kana nie jest obsługiwane w tej aplikacji – przełącz na pismo łacińskie"},
        {"toast.imeComposing", "Nie można zastąpić tekstu, gdy IME jest w trakcie wprowadzania – najpierw zatwierdź tekst"},
        {"toast.discarded", "Konwersja anulowana (wykonano inną czynność)"},
        {"toast.quota", "Osiągnięto dzienny limit konwersji"},
        {"toast.signIn", "Zaloguj się na velloq.app, aby korzystać z konwersji"},
        {"toast.noPermission", "Przyznaj uprawnienie dostępności, aby konwertować"},

        {"about.tagline", "Poprawia to, co właśnie wpisano, w każdej aplikacji"},
        {"about.languages", "Działa z tekstem w każdym języku · interfejs w 14 językach"},
        {"about.version", "Wersja %@"},
        {"about.copyright", "© 2025 Velloq"},

        {"onb.welcomeBody", "Pisz dalej w aplikacji, w której już jesteś. Gdy coś wyjdzie źle – niewłaściwy alfabet, "
                            "brakujące znaki diakrytyczne, klawiatura w złym układzie albo zwykła literówka – naciśnij "
                            "klawisz wyzwalający, a Velloq przepisze to na miejscu."},
        {"onb.continue", "Dalej"},
        {"onb.permTitle", "Jedno uprawnienie"},
        {"onb.openSettings", "Brak monitu? Otwórz Ustawienia systemowe"},
        {"onb.skipPerm", "Pomiń na razie"},
        {"onb.waiting", "Oczekiwanie na uprawnienie – przejdzie dalej automatycznie po jego przyznaniu"},
        {"onb.tutTitle", "Jak to działa"},
        {"onb.tutBody", "Bez dodatkowego okna i bez przełączania źródła wprowadzania:"},
        {"onb.tutType", "Pisz jak zwykle – z błędami i wszystkim"},
        {"onb.tutConvert", "Przepisz to, co właśnie wpisano"},
        {"onb.tutAgain", "Naciśnij ponownie, aby dostać inną propozycję"},
        {"onb.tutUndo", "Cofnij przywraca Twój pierwotny tekst"},
        {"onb.demoBefore", "dziekuje bardzo za pomoc"},
        {"onb.demoAfter", "dziękuję bardzo za pomoc"},
        {"onb.improveTitle", "Pomóż ulepszać Velloq"},
        {"onb.improveBody", "Teksty sprzed i po konwersji służą do poprawy dokładności. Poufne treści są maskowane na "
                            "serwerze."},
        {"onb.crashTitle", "Wysyłaj raporty o awariach"},
        {"onb.crashBody", "Tylko dane diagnostyczne – nigdy to, co piszesz. Możesz to zmienić w Ustawieniach."},
        {"onb.start", "Zaczynamy"},
        {"onb.readyTitle", "Wszystko gotowe"},

        {"dic.termsTitle", "Terminy"},
        {"dic.termsSub", "Nazwy i słowa, które konwersja ma znać i zapisywać po Twojemu"},
        {"dic.termPlaceholder", "Dodaj termin"},
        {"dic.termsEmpty", "Brak terminów"},
        {"dic.termDuplicate", "„%@” jest już na liście"},
        {"dic.replTitle", "Zamiany"},
        {"dic.replSub", "Zastępuje frazę Twoim własnym tekstem po każdej konwersji"},
        {"dic.phrasePlaceholder", "Fraza"},
        {"dic.expansionPlaceholder", "Zamień na"},
        {"dic.replEmpty", "Brak zamian"},
        {"dic.footer", "Terminy są wysyłane jako wskazówki dla konwersji; zamiany są stosowane później. Wspólne z "
                       "Tamberly."},
    };
    // The array converts to std::span by itself, taking the row count from the array type, so no
    // separate length has to be kept in step when rows are added or removed. static is what makes
    // this return valid: the array lives until the program ends, and so do the string literals,
    // whereas an automatic array would be gone when the caller first used the span. constexpr adds
    // constant initialisation, so the table is ready even for code that runs before main and there
    // is no first-call setup. A caller may store the span.
    return list;
}
