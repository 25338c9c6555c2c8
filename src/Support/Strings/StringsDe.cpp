#include "LocalizationTables.h"

std::span<const LocalizationTables::Entry> LocalizationTables::de()
{
    static constexpr Entry list[] = {
        {"menu.pause", "Velloq pausieren"},
        {"menu.resume", "Velloq fortsetzen"},
        {"menu.permissionNeeded", "Bedienungshilfen-Berechtigung erforderlich …"},
        {"menu.settings", "Einstellungen …"},
        {"menu.check_updates", "Nach Updates suchen …"},
        {"menu.about", "Über Velloq"},
        {"menu.quit", "Velloq beenden"},
        {"menu.guide", "Erste Schritte"},

        {"settings.title", "Einstellungen"},

        {"tab.general", "Allgemein"},
        {"tab.privacy", "Datenschutz"},
        {"tab.account", "Konto"},
        {"tab.about", "Über"},
        {"tab.usage", "Nutzung"},
        {"tab.permissions", "Berechtigungen"},
        {"tab.dictionary", "Wörterbuch"},

        {"sub.general", "Auslösetasten, Umwandlung und Sprache"},
        {"sub.privacy", "Was gespeichert und was gesendet wird"},
        {"sub.usage", "Deine Umwandlungen heute und in diesem Monat"},
        {"sub.account", "Anmeldung und Synchronisierung der Einstellungen"},
        {"sub.about", "Über Velloq"},
        {"sub.permissions", "Was die App zum Arbeiten braucht"},
        {"sub.dictionary", "Deine Begriffe und Ersetzungen"},

        {"usage.today", "Heute"},
        {"usage.month", "Dieser Monat"},
        {"usage.usedPct", "%d %% verbraucht"},
        {"usage.detail", "%d / %d Umwandlungen · Kosten %d %%"},
        {"usage.resets", "Wird zurückgesetzt: %@"},
        {"usage.plan", "Tarif"},
        {"usage.lastUpdated", "Zuletzt aktualisiert: %@"},
        {"usage.error", "Nutzung konnte nicht geladen werden"},
        {"usage.retry", "Erneut versuchen"},
        {"usage.notSignedIn", "Melde dich an, um deine Nutzung zu sehen"},
        {"usage.footer", "Es gelten zwei Grenzen: die Anzahl der Umwandlungen und ihre Kosten. Es zählt die, die du "
                         "zuerst erreichst; der Balken zeigt die strengere der beiden. Hohe Qualität und hohe "
                         "Geschwindigkeit kosten mehr."},

        {"common.systemDefault", "System"},
        {"common.grant", "Erlauben"},
        {"common.checkNow", "Jetzt prüfen"},
        {"common.add", "Hinzufügen"},
        {"common.granted", "Erlaubt"},
        {"common.back", "Zurück"},

        {"acct.signedOutTitle", "Nicht angemeldet"},
        {"acct.signedOutBody", "Melde dich an, um Einstellungen und Wörterbuch auf all deinen Computern abzugleichen"},
        {"acct.signIn", "Anmelden"},
        {"acct.signOut", "Abmelden"},
        {"acct.signedIn", "Angemeldet"},
        {"acct.sync", "Einstellungen synchronisieren"},
        {"acct.syncBody", "Dieselben Einstellungen auf jedem Computer, auf dem du angemeldet bist"},
        {"acct.footer", "Die Anmeldung öffnet deinen Browser. Velloq sieht dein Passwort nie."},

        {"gen.trigger", "Auslösetaste"},
        {"gen.triggerSub", "Schreibt neu, was du gerade getippt hast"},
        {"gen.triggerLine", "Auslösetaste für die Zeile"},
        {"gen.triggerLineSub", "Schreibt die ganze Zeile vor dem Cursor neu"},
        {"gen.target", "Zielsprache"},
        {"gen.targetSub", "Die Sprache, in der dein Text am Ende stehen soll"},
        {"gen.targetAuto", "Automatisch erkennen"},
        {"gen.quality", "Qualität"},
        {"gen.qualitySub", "Wie sorgfältig korrigiert wird. „Hoch“ verbraucht etwa 1,7× mehr deines Kontingents"},
        {"gen.qualityFast", "Normal"},
        {"gen.qualityAccurate", "Hoch"},
        {"gen.speed", "Geschwindigkeit"},
        {"gen.speedSub", "Wie schnell Umwandlungen antworten. „Hoch“ verbraucht etwa 2× mehr deines Kontingents"},
        {"gen.speedDefault", "Normal"},
        {"gen.speedFast", "Hoch"},
        {"gen.hud", "Fortschrittsanzeige einblenden"},
        {"gen.hudSub", "Eine kleine Anzeige neben deinem Text, während Velloq nachdenkt"},
        {"gen.sound", "Ton abspielen, wenn fertig"},
        {"gen.language", "Sprache der Oberfläche"},
        {"gen.languageSub", "Die Sprache von Menüs und Einstellungen"},
        {"gen.launchLogin", "Velloq bei der Anmeldung starten"},
        {"gen.axNote", "macOS verlangt die Bedienungshilfen-Berechtigung, damit die gedrückte Taste erkannt und der "
                       "gerade getippte Text ersetzt werden kann. Velloq liest sonst nichts."},
        {"gen.footer", "Velloq behält nur, was du seit der letzten Pause getippt hast, und zwar im Arbeitsspeicher. "
                       "Gesendet wird es nur zur Umwandlung, wenn du die Auslösetaste drückst."},
        {"gen.autoUpdate", "Automatisch nach Updates suchen"},
        {"gen.autoUpdateSub", "Sucht im Hintergrund nach neuen Versionen"},
        {"gen.crashReports", "Absturzberichte senden"},
        {"gen.crashReportsSub", "Nur Diagnosedaten – nie, was du tippst"},

        {"shortcut.help", "Klicken, dann die gewünschten Tasten drücken"},
        {"shortcut.recording", "Aufnahme … Taste drücken (Esc zum Abbrechen)"},
        {"shortcut.needsModifier", "Mindestens eine Sondertaste erforderlich"},
        {"shortcut.unavailable", "Diese Tastenkombination wird bereits von einem anderen Programm verwendet"},

        {"perm.ax", "Bedienungshilfen"},
        {"perm.axWhy", "Erkennt die Auslösetaste und ersetzt den gerade getippten Text"},
        {"perm.granted", "Erteilt"},
        {"perm.notGranted", "Nicht erteilt"},

        {"priv.buffer", "Getipptes bleibt im Arbeitsspeicher"},
        {"priv.bufferSub", "Die letzten Tastenanschläge werden nur im Arbeitsspeicher gehalten und nie auf die Festplatte "
                           "geschrieben"},
        {"priv.secure", "Passwortfelder werden ignoriert"},
        {"priv.secureSub", "Solange die sichere Eingabe von macOS aktiv ist, beobachtet Velloq die Tastatur überhaupt "
                           "nicht"},
        {"priv.trigger", "Gesendet wird nur auf Tastendruck"},
        {"priv.triggerSub", "Nichts verlässt deinen Computer, bevor du die Auslösetaste drückst"},
        {"priv.alwaysBadge", "Immer"},
        {"priv.improve", "Velloq verbessern helfen"},
        {"priv.improveSub", "Texte vor und nach der Umwandlung teilen, um die Genauigkeit zu verbessern. Vertrauliche "
                            "Inhalte werden auf dem Server maskiert"},
        {"priv.footer", "Velloq zeigt keine Werbung. Das Netzwerk wird nur genutzt für die Umwandlung, wenn du die "
                        "Auslösetaste drückst, für die Synchronisierung der Einstellungen, wenn du angemeldet bist, und – "
                        "falls aktiviert – für das Senden anonymer Daten zur Verbesserung."},

        {"toast.converting", "Wird umgewandelt …"},
        {"toast.failed", "Umwandlung fehlgeschlagen – dein Text ist unverändert"},
        {"toast.nothingToFix", "Nichts zu korrigieren"},
        {"toast.kanaUnreadable", "Kana-Eingabe wird in dieser App nicht unterstützt – wechsle zur lateinischen Eingabe"},
        {"toast.imeComposing", "Ersetzen ist während der IME-Eingabe nicht möglich – bestätige zuerst den Text"},
        {"toast.discarded", "Umwandlung abgebrochen (du hast etwas getan)"},
        {"toast.quota", "Tageslimit für Umwandlungen erreicht"},
        {"toast.signIn", "Melde dich auf velloq.app an, um die Umwandlung zu nutzen"},
        {"toast.noPermission", "Erteile die Bedienungshilfen-Berechtigung, um umzuwandeln"},

        {"about.tagline", "Korrigiert, was du gerade getippt hast – in jeder App"},
        {"about.languages", "Funktioniert mit Text in jeder Sprache · Oberfläche in 14 Sprachen"},
        {"about.version", "Version %@"},
        {"about.copyright", "© 2025 Velloq"},

        {"onb.welcomeBody", "Tippe einfach weiter, in welcher App du auch gerade bist. Wenn etwas schiefgeht – die falsche "
                            "Schrift, fehlende Akzente, die Tastatur im falschen Layout oder einfach ein Tippfehler –, "
                            "drück die Auslösetaste und Velloq schreibt es an Ort und Stelle neu."},
        {"onb.continue", "Weiter"},
        {"onb.permTitle", "Eine Berechtigung"},
        {"onb.openSettings", "Keine Abfrage? Systemeinstellungen öffnen"},
        {"onb.skipPerm", "Vorerst überspringen"},
        {"onb.waiting", "Warte auf die Berechtigung – geht automatisch weiter, sobald sie erteilt ist"},
        {"onb.tutTitle", "So funktioniert’s"},
        {"onb.tutBody", "Kein zusätzliches Fenster, kein Wechsel der Eingabequelle:"},
        {"onb.tutType", "Tippe wie gewohnt – mit allen Fehlern"},
        {"onb.tutConvert", "Schreibt neu, was du gerade getippt hast"},
        {"onb.tutAgain", "Nochmal drücken für einen anderen Vorschlag"},
        {"onb.tutUndo", "Widerrufen stellt deinen ursprünglichen Text wieder her"},
        {"onb.demoBefore", "Ich hbae heute kiene Zeit"},
        {"onb.demoAfter", "Ich habe heute keine Zeit"},
        {"onb.improveTitle", "Velloq verbessern helfen"},
        {"onb.improveBody", "Texte vor und nach der Umwandlung helfen, die Genauigkeit zu verbessern. Vertrauliche Inhalte "
                            "werden auf dem Server maskiert."},
        {"onb.crashTitle", "Absturzberichte senden"},
        {"onb.crashBody", "Nur Diagnosedaten – nie, was du tippst. Jederzeit in den Einstellungen änderbar."},
        {"onb.start", "Los geht’s"},
        {"onb.readyTitle", "Alles bereit"},

        {"dic.termsTitle", "Begriffe"},
        {"dic.termsSub", "Namen und Wörter, die die Umwandlung kennen und so schreiben soll wie du"},
        {"dic.termPlaceholder", "Begriff hinzufügen"},
        {"dic.termsEmpty", "Noch keine Begriffe"},
        {"dic.termDuplicate", "„%@“ steht bereits in der Liste"},
        {"dic.replTitle", "Ersetzungen"},
        {"dic.replSub", "Ersetzt nach jeder Umwandlung eine Wendung durch deinen eigenen Text"},
        {"dic.phrasePlaceholder", "Wendung"},
        {"dic.expansionPlaceholder", "Ersetzen durch"},
        {"dic.replEmpty", "Noch keine Ersetzungen"},
        {"dic.footer", "Begriffe werden als Hinweise für die Umwandlung gesendet; Ersetzungen werden danach angewendet. "
                       "Gemeinsam mit Tamberly genutzt."},
    };
    return list;
}
