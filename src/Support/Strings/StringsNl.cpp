/*
 * Supplies the Dutch interface texts as one packed, read-only block. nl() lists key and text pairs
 * in a constant array, measures that array with packedSize, has pack turn it into its packed form,
 * and returns a Packed built from the result's pointer and size. Everything but the return is
 * worked out while compiling, so a call converts no strings and changes no state. The order is
 * fixed: the array must exist before it can be measured, and the measurement must be known before
 * pack can be instantiated with it. To change a wording, edit only the array.
 */
#include "LocalizationTables.h"

// Takes nothing, reads no setting and returns the same pointer and size on each call. The Packed
// result is a small handle, while the data stays in this function's static storage, so a caller
// may keep the handle for the rest of the program and must not free or write to what it points at.
// Because nothing is built or written at run time, calls from several threads need no lock. Code
// that reads the block must follow the layout pack writes, so a change to pack has to be matched
// where the block is decoded.
LocalizationTables::Packed LocalizationTables::nl()
{
    // Each row pairs a key, which stays untranslated, with its Dutch text. Placeholders are filled
    // by position, so keep their number, type and order: 12, 50 and 30 turn usage.detail into "12
    // / 50 conversies · kosten 30%", where %% gives the single percent sign. In update.available
    // %@ is the new version, but in update.availableBody it is the one installed. Long texts are
    // split into adjacent literals, which the compiler joins with nothing between them; the space
    // ending a fragment is what separates "schijf" from "geschreven". onb.demoBefore keeps its
    // typo "iede", which onb.demoAfter corrects.
    static constexpr Entry list[] = {
        {"menu.pause", "Velloq pauzeren"},
        {"menu.resume", "Velloq hervatten"},
        {"menu.permissionNeeded", "Toegankelijkheidstoestemming nodig…"},
        {"menu.settings", "Instellingen…"},
        {"menu.check_updates", "Zoek naar updates…"},
        {"menu.about", "Over Velloq"},
        {"menu.quit", "Stop Velloq"},
        {"menu.guide", "Aan de slag"},

        {"settings.title", "Instellingen"},

        {"tab.general", "Algemeen"},
        {"tab.privacy", "Privacy"},
        {"tab.account", "Account"},
        {"tab.about", "Over"},
        {"tab.usage", "Gebruik"},
        {"tab.permissions", "Toestemmingen"},
        {"tab.dictionary", "Woordenboek"},

        {"sub.general", "Activeringstoetsen, conversie en taal"},
        {"sub.privacy", "Wat bewaard wordt en wat verstuurd wordt"},
        {"sub.usage", "Je conversies vandaag en deze maand"},
        {"sub.account", "Inloggen en instellingen synchroniseren"},
        {"sub.about", "Over Velloq"},
        {"sub.permissions", "Wat de app nodig heeft om te werken"},
        {"sub.dictionary", "Je termen en vervangingen"},

        {"usage.today", "Vandaag"},
        {"usage.month", "Deze maand"},
        {"usage.usedPct", "%d%% gebruikt"},
        {"usage.detail", "%d / %d conversies · kosten %d%%"},
        {"usage.resets", "Wordt gereset: %@"},
        {"usage.plan", "Abonnement"},
        {"usage.lastUpdated", "Laatst bijgewerkt: %@"},
        {"usage.error", "Gebruik kon niet worden geladen"},
        {"usage.retry", "Opnieuw proberen"},
        {"usage.notSignedIn", "Log in om je gebruik te zien"},
        {"usage.footer", "Er gelden twee limieten: het aantal conversies en de kosten ervan. De limiet die je het eerst "
                         "bereikt telt, en de balk toont de strengste van de twee. Hoge kwaliteit en hoge snelheid kosten "
                         "meer."},

        {"common.systemDefault", "Systeem"},
        {"common.grant", "Sta toe"},
        {"common.checkNow", "Nu controleren"},
        {"common.add", "Voeg toe"},
        {"common.granted", "Toegestaan"},
        {"common.back", "Terug"},

        {"acct.signedOutTitle", "Niet ingelogd"},
        {"acct.signedOutBody", "Log in om je instellingen en woordenboek op al je computers gelijk te houden"},
        {"acct.signIn", "Log in"},
        {"acct.signOut", "Log uit"},
        {"acct.signedIn", "Ingelogd"},
        {"acct.sync", "Instellingen synchroniseren"},
        {"acct.syncBody", "Dezelfde instellingen op elke computer waarop je inlogt"},
        {"acct.footer", "Inloggen gebeurt in je browser. Velloq ziet je wachtwoord nooit."},

        {"gen.trigger", "Activeringstoets"},
        {"gen.triggerSub", "Herschrijft wat je net hebt getypt"},
        {"gen.triggerLine", "Activeringstoets voor de regel"},
        {"gen.triggerLineSub", "Herschrijft de hele regel vóór de cursor"},
        {"gen.target", "Doeltaal"},
        {"gen.targetSub", "De taal waarin je tekst moet uitkomen"},
        {"gen.targetAuto", "Automatisch herkennen"},
        {"gen.quality", "Kwaliteit"},
        {"gen.qualitySub", "Hoe zorgvuldig er wordt verbeterd. ‘Hoog’ gebruikt ongeveer 1,7× meer van je tegoed"},
        {"gen.qualityFast", "Normaal"},
        {"gen.qualityAccurate", "Hoog"},
        {"gen.speed", "Snelheid"},
        {"gen.speedSub", "Hoe snel conversies reageren. ‘Hoog’ gebruikt ongeveer 2× meer van je tegoed"},
        {"gen.speedDefault", "Normaal"},
        {"gen.speedFast", "Hoog"},
        {"gen.hud", "Voortgangsindicator tonen"},
        {"gen.hudSub", "Een kleine indicator bij je tekst terwijl Velloq nadenkt"},
        {"gen.sound", "Geluid afspelen als het klaar is"},
        {"gen.language", "Taal van de interface"},
        {"gen.languageSub", "De taal van menu’s en instellingen"},
        {"gen.launchLogin", "Velloq openen bij inloggen"},
        {"gen.axNote", "Velloq heeft de toegankelijkheid van het bureaublad nodig om de toets te zien die je indrukt "
                       "en de tekst te vervangen die je net hebt getypt. Velloq leest verder niets."},
        {"gen.footer", "Velloq bewaart alleen wat je sinds de laatste pauze hebt getypt, in het geheugen. Het wordt alleen "
                       "voor conversie verstuurd als je op de activeringstoets drukt."},
        {"gen.autoUpdate", "Automatisch zoeken naar updates"},
        {"gen.autoUpdateSub", "Zoekt op de achtergrond naar nieuwe versies"},
        {"gen.crashReports", "Crashrapporten versturen"},
        {"gen.crashReportsSub", "Alleen diagnostische gegevens — nooit wat je typt"},

        {"shortcut.help", "Klik en druk dan op de gewenste toetsen"},
        {"shortcut.recording", "Opnemen… druk op een toets (Esc om te annuleren)"},
        {"shortcut.needsModifier", "Minstens één speciale toets nodig"},
        {"shortcut.unavailable", "Een ander programma gebruikt deze sneltoets al"},
        {"shortcut.takenByOtherTrigger", "De andere activeringstoets gebruikt deze sneltoets al"},
        {"key.numbered", "Toets %d"},

        {"perm.ax", "Toegankelijkheid"},
        {"perm.axWhy", "Herkent de activeringstoets en vervangt de tekst die je net hebt getypt"},
        {"perm.granted", "Verleend"},
        {"perm.notGranted", "Niet verleend"},

        {"priv.buffer", "Getypte tekst blijft in het geheugen"},
        {"priv.bufferSub", "De laatste toetsaanslagen blijven alleen in het geheugen en worden nooit naar schijf "
                           "geschreven"},
        {"priv.secure", "Wachtwoordvelden worden genegeerd"},
        {"priv.secureSub", "Zolang een wachtwoordveld de focus heeft, houdt Velloq het toetsenbord helemaal niet in "
                           "de gaten"},
        {"priv.trigger", "Alleen verstuurd als je drukt"},
        {"priv.triggerSub", "Niets verlaat je computer voordat je op de activeringstoets drukt"},
        {"priv.alwaysBadge", "Altijd"},
        {"priv.improve", "Help Velloq te verbeteren"},
        {"priv.improveSub", "Deel teksten van vóór en na de conversie om de nauwkeurigheid te verbeteren. Vertrouwelijke "
                            "inhoud wordt op de server gemaskeerd"},
        {"priv.footer", "Velloq heeft geen advertenties. Het netwerk wordt alleen gebruikt voor conversie als je op de "
                        "activeringstoets drukt, voor het synchroniseren van instellingen als je inlogt en — indien "
                        "ingeschakeld — voor het versturen van anonieme verbeteringsgegevens."},

        {"toast.converting", "Bezig met converteren…"},
        {"toast.failed", "Conversie mislukt — je tekst is ongewijzigd"},
        {"toast.nothingToFix", "Er viel niets te verbeteren"},
        {"toast.kanaUnreadable", "Kana-invoer wordt in deze app niet ondersteund — schakel over naar Latijnse invoer"},
        {"toast.imeComposing", "Vervangen kan niet terwijl de IME bezig is — bevestig eerst de tekst"},
        {"toast.discarded", "Conversie geannuleerd (je deed iets anders)"},
        {"toast.quota", "Daglimiet voor conversies bereikt"},
        {"toast.signIn", "Log in op velloq.app om conversie te gebruiken"},
        {"toast.noPermission", "Geef toegankelijkheidstoestemming om te converteren"},
        {"toast.partlyChanged", "Conversie mislukt — je tekst is mogelijk deels gewijzigd"},

        {"about.tagline", "Verbetert wat je net hebt getypt, in elke app"},
        {"about.languages", "Werkt met tekst in elke taal · interface in 14 talen"},
        {"about.version", "Versie %@"},
        {"about.copyright", "© 2025 Velloq"},

        {"usage.errSignIn", "Je bent niet ingelogd."},
        {"usage.errServer", "De dienst antwoordde niet zoals verwacht."},
        {"usage.errServerStatus", "De dienst antwoordde met status %d."},
        {"usage.errNetwork", "De dienst is niet bereikbaar. Controleer je verbinding."},
        {"usage.errUnreadable", "Het antwoord van de dienst is niet leesbaar."},
        {"update.checking", "Zoeken naar updates…"},
        {"update.available", "Velloq %@ is beschikbaar"},
        {"update.availableBody", "Je hebt versie %@. Op de releasepagina staat wat er nieuw is en hoe je het installeert."},
        {"update.upToDate", "Velloq is up-to-date"},
        {"update.upToDateBody", "Versie %@ is de nieuwste versie."},
        {"update.failed", "Kan niet zoeken naar updates"},
        {"update.failedBody", "De updatefeed is niet leesbaar. Probeer het later opnieuw."},
        {"update.refusedBody", "Het adres van de updatefeed is niet veilig (https) en is daarom niet gelezen."},
        {"update.openPage", "Releasepagina openen"},

        {"onb.welcomeBody", "Typ gewoon verder in de app waarin je al zit. Als er iets misgaat — het verkeerde schrift, "
                            "ontbrekende accenten, het toetsenbord op de verkeerde indeling of gewoon een typefout — druk "
                            "je op de activeringstoets en Velloq herschrijft het ter plekke."},
        {"onb.continue", "Ga door"},
        {"onb.permTitle", "Eén toestemming"},
        {"onb.openSettings", "Geen melding? Zo zet je toegankelijkheid aan"},
        {"onb.axWhere", "Er is geen instellingenvenster geopend. Zet toegankelijkheid aan in de instellingen van je bureaublad onder Toegankelijkheid of Universele toegang, of voer uit: "
                        "gsettings set org.gnome.desktop.interface toolkit-accessibility true"},
        {"onb.skipPerm", "Nu overslaan"},
        {"onb.waiting", "Wachten op toestemming — gaat vanzelf verder zodra die is verleend"},
        {"onb.tutTitle", "Zo werkt het"},
        {"onb.tutBody", "Geen extra venster, geen wisselen van invoerbron:"},
        {"onb.tutType", "Typ zoals altijd — met fouten en al"},
        {"onb.tutConvert", "Herschrijf wat je net hebt getypt"},
        {"onb.tutAgain", "Druk nog eens voor een ander voorstel"},
        {"onb.tutUndo", "Ongedaan maken zet je oorspronkelijke tekst terug"},
        {"onb.demoBefore", "dat is een goed iede"},
        {"onb.demoAfter", "dat is een goed idee"},
        {"onb.improveTitle", "Help Velloq te verbeteren"},
        {"onb.improveBody", "Teksten van vóór en na de conversie worden gebruikt om de nauwkeurigheid te verbeteren. "
                            "Vertrouwelijke inhoud wordt op de server gemaskeerd."},
        {"onb.crashTitle", "Crashrapporten versturen"},
        {"onb.crashBody", "Alleen diagnostische gegevens — nooit wat je typt. Altijd te wijzigen in Instellingen."},
        {"onb.start", "Aan de slag"},
        {"onb.readyTitle", "Je bent er klaar voor"},

        {"dic.termsTitle", "Termen"},
        {"dic.termsSub", "Namen en woorden die de conversie moet kennen en op jouw manier moet spellen"},
        {"dic.termPlaceholder", "Voeg een term toe"},
        {"dic.termsEmpty", "Nog geen termen"},
        {"dic.termDuplicate", "‘%@’ staat al in de lijst"},
        {"dic.remove", "‘%@’ verwijderen"},
        {"dic.replTitle", "Vervangingen"},
        {"dic.replSub", "Vervangt na elke conversie een zinsdeel door je eigen tekst"},
        {"dic.phrasePlaceholder", "Zinsdeel"},
        {"dic.expansionPlaceholder", "Vervangen door"},
        {"dic.replEmpty", "Nog geen vervangingen"},
        {"dic.footer", "Termen worden als hints voor de conversie verstuurd; vervangingen worden daarna toegepast. "
                       "Gedeeld met Tamberly."},
    };
    // packedSize runs first because its result is a template argument, and those must be
    // constants: a value passed as an ordinary parameter could not serve as one inside pack. Both
    // calls must receive the same list, or the size and the content would no longer belong
    // together. constexpr forces pack to run during compilation, so a table it cannot process
    // stops the build instead of failing in a running program. static gives the result a fixed
    // address that outlives the call, which the pointer returned below depends on. Adding a row
    // needs no number changed here.
    static constexpr auto packed = pack<packedSize(list)>(list);
    // Fills Packed by position, pointer first and size second, and takes both from the same object
    // so that they agree. The size has to travel with the pointer, since a bare pointer does not
    // say where the block ends. Only the handle is copied out; this function does not touch list
    // at run time, as its content has already gone into packed. If packed were an ordinary local
    // variable, its storage would end with the call and the pointer would dangle. A caller should
    // take the end of the block from the size, not from a terminating zero.
    return {packed.data(), packed.size()};
}
