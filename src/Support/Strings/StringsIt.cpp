#include "LocalizationTables.h"

std::span<const LocalizationTables::Entry> LocalizationTables::it()
{
    static constexpr Entry list[] = {
        {"menu.pause", "Metti in pausa Velloq"},
        {"menu.resume", "Riprendi Velloq"},
        {"menu.permissionNeeded", "Serve il permesso di accessibilità…"},
        {"menu.settings", "Impostazioni…"},
        {"menu.check_updates", "Controlla aggiornamenti…"},
        {"menu.about", "Informazioni su Velloq"},
        {"menu.quit", "Esci da Velloq"},
        {"menu.guide", "Guida introduttiva"},

        {"settings.title", "Impostazioni"},

        {"tab.general", "Generali"},
        {"tab.privacy", "Privacy"},
        {"tab.account", "Account"},
        {"tab.about", "Informazioni"},
        {"tab.usage", "Utilizzo"},
        {"tab.permissions", "Permessi"},
        {"tab.dictionary", "Dizionario"},

        {"sub.general", "Tasti di attivazione, conversione e lingua"},
        {"sub.privacy", "Cosa viene conservato e cosa viene inviato"},
        {"sub.usage", "Le tue conversioni di oggi e di questo mese"},
        {"sub.account", "Accesso e sincronizzazione delle impostazioni"},
        {"sub.about", "Informazioni su Velloq"},
        {"sub.permissions", "Ciò di cui l’app ha bisogno per funzionare"},
        {"sub.dictionary", "I tuoi termini e le tue sostituzioni"},

        {"usage.today", "Oggi"},
        {"usage.month", "Questo mese"},
        {"usage.usedPct", "%d%% utilizzato"},
        {"usage.detail", "%d / %d conversioni · costo %d%%"},
        {"usage.resets", "Si azzera: %@"},
        {"usage.plan", "Piano"},
        {"usage.lastUpdated", "Ultimo aggiornamento: %@"},
        {"usage.error", "Impossibile caricare l’utilizzo"},
        {"usage.retry", "Riprova"},
        {"usage.notSignedIn", "Accedi per vedere il tuo utilizzo"},
        {"usage.footer", "Valgono due limiti: il numero di conversioni e il loro costo. Conta quello che raggiungi per "
                         "primo, e la barra mostra il più restrittivo dei due. Qualità alta e velocità alta costano di "
                         "più."},

        {"common.systemDefault", "Sistema"},
        {"common.grant", "Consenti"},
        {"common.checkNow", "Controlla ora"},
        {"common.add", "Aggiungi"},
        {"common.granted", "Consentito"},
        {"common.back", "Indietro"},

        {"acct.signedOutTitle", "Accesso non effettuato"},
        {"acct.signedOutBody", "Accedi per mantenere impostazioni e dizionario sincronizzati su tutti i tuoi computer"},
        {"acct.signIn", "Accedi"},
        {"acct.signOut", "Esci"},
        {"acct.signedIn", "Accesso effettuato"},
        {"acct.sync", "Sincronizza impostazioni"},
        {"acct.syncBody", "Le stesse impostazioni su ogni computer su cui accedi"},
        {"acct.footer", "L’accesso si apre nel browser. Velloq non vede mai la tua password."},

        {"gen.trigger", "Tasto di attivazione"},
        {"gen.triggerSub", "Riscrive ciò che hai appena digitato"},
        {"gen.triggerLine", "Tasto di attivazione per la riga"},
        {"gen.triggerLineSub", "Riscrive l’intera riga prima del cursore"},
        {"gen.target", "Lingua di destinazione"},
        {"gen.targetSub", "La lingua in cui deve risultare il tuo testo"},
        {"gen.targetAuto", "Rileva automaticamente"},
        {"gen.quality", "Qualità"},
        {"gen.qualitySub", "Quanta cura viene messa nelle correzioni. «Alta» usa circa 1,7× in più della tua quota"},
        {"gen.qualityFast", "Normale"},
        {"gen.qualityAccurate", "Alta"},
        {"gen.speed", "Velocità"},
        {"gen.speedSub", "Quanto rapidamente rispondono le conversioni. «Alta» usa circa 2× in più della tua quota"},
        {"gen.speedDefault", "Normale"},
        {"gen.speedFast", "Alta"},
        {"gen.hud", "Mostra indicatore di avanzamento"},
        {"gen.hudSub", "Un piccolo indicatore accanto al testo mentre Velloq ci pensa"},
        {"gen.sound", "Riproduci un suono al termine"},
        {"gen.language", "Lingua dell’interfaccia"},
        {"gen.languageSub", "La lingua di menu e impostazioni"},
        {"gen.launchLogin", "Avvia Velloq all’accesso"},
        {"gen.axNote", "macOS richiede il permesso di accessibilità per vedere il tasto che premi e sostituire il testo "
                       "che hai appena digitato. Velloq non legge nient’altro."},
        {"gen.footer", "Velloq conserva solo ciò che hai digitato dall’ultima pausa, e solo in memoria. Viene inviato per "
                       "la conversione soltanto quando premi il tasto di attivazione."},
        {"gen.autoUpdate", "Controlla automaticamente gli aggiornamenti"},
        {"gen.autoUpdateSub", "Cerca nuove versioni in background"},
        {"gen.crashReports", "Invia segnalazioni di arresto anomalo"},
        {"gen.crashReportsSub", "Solo dati diagnostici, mai ciò che digiti"},

        {"shortcut.help", "Fai clic, poi premi i tasti che vuoi"},
        {"shortcut.recording", "Registrazione… premi un tasto (esc per annullare)"},
        {"shortcut.needsModifier", "Serve almeno un tasto modificatore"},

        {"perm.ax", "Accessibilità"},
        {"perm.axWhy", "Rileva il tasto di attivazione e sostituisce il testo che hai appena digitato"},
        {"perm.granted", "Concesso"},
        {"perm.notGranted", "Non concesso"},

        {"priv.buffer", "La digitazione resta in memoria"},
        {"priv.bufferSub", "Gli ultimi tasti premuti restano solo in memoria e non vengono mai scritti su disco"},
        {"priv.secure", "I campi password vengono ignorati"},
        {"priv.secureSub", "Mentre l’input sicuro di macOS è attivo, Velloq smette del tutto di osservare la tastiera"},
        {"priv.trigger", "Inviato solo quando premi"},
        {"priv.triggerSub", "Nulla lascia il tuo computer finché non premi il tasto di attivazione"},
        {"priv.alwaysBadge", "Sempre"},
        {"priv.improve", "Aiuta a migliorare Velloq"},
        {"priv.improveSub", "Condividi i testi prima e dopo la conversione per migliorarne la precisione. I contenuti "
                            "riservati vengono mascherati sul server"},
        {"priv.footer", "Velloq non ha pubblicità. La rete viene usata solo per la conversione quando premi il tasto di "
                        "attivazione, per sincronizzare le impostazioni quando accedi e, se attivato, per inviare dati "
                        "anonimi di miglioramento."},

        {"toast.converting", "Conversione…"},
        {"toast.failed", "Conversione non riuscita: il testo è invariato"},
        {"toast.nothingToFix", "Non c’era niente da correggere"},
        {"toast.kanaUnreadable", "L’input kana non è supportato in questa app: passa all’input latino"},
        {"toast.imeComposing", "Impossibile sostituire mentre l’IME sta componendo: conferma prima il testo"},
        {"toast.discarded", "Conversione annullata (hai interagito)"},
        {"toast.quota", "Limite giornaliero di conversioni raggiunto"},
        {"toast.signIn", "Accedi su velloq.app per usare la conversione"},
        {"toast.noPermission", "Concedi il permesso di accessibilità per convertire"},

        {"about.tagline", "Corregge ciò che hai appena digitato, in qualsiasi app"},
        {"about.languages", "Funziona con testi in qualsiasi lingua · interfaccia in 14 lingue"},
        {"about.version", "Versione %@"},
        {"about.copyright", "© 2025 Velloq"},

        {"onb.welcomeBody", "Continua a scrivere nell’app in cui ti trovi già. Quando qualcosa viene male (l’alfabeto "
                            "sbagliato, accenti mancanti, la tastiera rimasta sul layout sbagliato o solo un errore di "
                            "battitura), premi il tasto di attivazione e Velloq lo riscrive sul posto."},
        {"onb.continue", "Continua"},
        {"onb.permTitle", "Un solo permesso"},
        {"onb.openSettings", "Nessuna richiesta? Apri Impostazioni di Sistema"},
        {"onb.skipPerm", "Salta per ora"},
        {"onb.waiting", "In attesa del permesso: si prosegue automaticamente appena viene concesso"},
        {"onb.tutTitle", "Come funziona"},
        {"onb.tutBody", "Nessuna finestra in più, nessun cambio di sorgente di input:"},
        {"onb.tutType", "Scrivi come sempre, errori compresi"},
        {"onb.tutConvert", "Riscrivi ciò che hai appena digitato"},
        {"onb.tutAgain", "Premi di nuovo per un’altra proposta"},
        {"onb.tutUndo", "Annulla ripristina il testo originale"},
        {"onb.demoBefore", "perche non e vero"},
        {"onb.demoAfter", "perché non è vero"},
        {"onb.improveTitle", "Aiuta a migliorare Velloq"},
        {"onb.improveBody", "I testi prima e dopo la conversione servono a migliorare la precisione. I contenuti riservati "
                            "vengono mascherati sul server."},
        {"onb.crashTitle", "Invia segnalazioni di arresto anomalo"},
        {"onb.crashBody", "Solo dati diagnostici, mai ciò che digiti. Puoi cambiarlo quando vuoi nelle Impostazioni."},
        {"onb.start", "Inizia"},
        {"onb.readyTitle", "È tutto pronto"},

        {"dic.termsTitle", "Termini"},
        {"dic.termsSub", "Nomi e parole che la conversione deve conoscere e scrivere come fai tu"},
        {"dic.termPlaceholder", "Aggiungi un termine"},
        {"dic.termsEmpty", "Ancora nessun termine"},
        {"dic.termDuplicate", "«%@» è già nell’elenco"},
        {"dic.replTitle", "Sostituzioni"},
        {"dic.replSub", "Sostituisce una frase con il tuo testo dopo ogni conversione"},
        {"dic.phrasePlaceholder", "Frase"},
        {"dic.expansionPlaceholder", "Sostituisci con"},
        {"dic.replEmpty", "Ancora nessuna sostituzione"},
        {"dic.footer", "I termini vengono inviati come suggerimenti per la conversione; le sostituzioni vengono applicate "
                       "dopo. Condiviso con Tamberly."},
    };
    return list;
}
