#include "LocalizationTables.h"

std::span<const LocalizationTables::Entry> LocalizationTables::fr()
{
    static constexpr Entry list[] = {
        {"menu.pause", "Mettre Velloq en pause"},
        {"menu.resume", "Reprendre Velloq"},
        {"menu.permissionNeeded", "Autorisation d’accessibilité requise…"},
        {"menu.settings", "Réglages…"},
        {"menu.check_updates", "Rechercher des mises à jour…"},
        {"menu.about", "À propos de Velloq"},
        {"menu.quit", "Quitter Velloq"},
        {"menu.guide", "Guide de démarrage"},

        {"settings.title", "Réglages"},

        {"tab.general", "Général"},
        {"tab.privacy", "Confidentialité"},
        {"tab.account", "Compte"},
        {"tab.about", "À propos"},
        {"tab.usage", "Utilisation"},
        {"tab.permissions", "Autorisations"},
        {"tab.dictionary", "Dictionnaire"},

        {"sub.general", "Touches de déclenchement, conversion et langue"},
        {"sub.privacy", "Ce qui est conservé, et ce qui est envoyé"},
        {"sub.usage", "Vos conversions aujourd’hui et ce mois-ci"},
        {"sub.account", "Connexion et synchronisation des réglages"},
        {"sub.about", "À propos de Velloq"},
        {"sub.permissions", "Ce dont l’app a besoin pour fonctionner"},
        {"sub.dictionary", "Vos termes et remplacements"},

        {"usage.today", "Aujourd’hui"},
        {"usage.month", "Ce mois-ci"},
        {"usage.usedPct", "%d %% utilisés"},
        {"usage.detail", "%d / %d conversions · coût %d %%"},
        {"usage.resets", "Réinitialisation : %@"},
        {"usage.plan", "Formule"},
        {"usage.lastUpdated", "Dernière mise à jour : %@"},
        {"usage.error", "Impossible de charger l’utilisation"},
        {"usage.retry", "Réessayer"},
        {"usage.notSignedIn", "Connectez-vous pour voir votre utilisation"},
        {"usage.footer", "Deux limites s’appliquent : le nombre de conversions et leur coût. C’est la première atteinte "
                         "qui compte, et la barre affiche la plus stricte des deux. Une qualité et une vitesse élevées "
                         "coûtent davantage."},

        {"common.systemDefault", "Système"},
        {"common.grant", "Autoriser"},
        {"common.checkNow", "Vérifier maintenant"},
        {"common.add", "Ajouter"},
        {"common.granted", "Autorisé"},
        {"common.back", "Retour"},

        {"acct.signedOutTitle", "Non connecté"},
        {"acct.signedOutBody", "Connectez-vous pour synchroniser vos réglages et votre dictionnaire entre vos ordinateurs"},
        {"acct.signIn", "Se connecter"},
        {"acct.signOut", "Se déconnecter"},
        {"acct.signedIn", "Connecté"},
        {"acct.sync", "Synchroniser les réglages"},
        {"acct.syncBody", "Les mêmes réglages sur chaque ordinateur où vous êtes connecté"},
        {"acct.footer", "La connexion s’ouvre dans votre navigateur. Velloq ne voit jamais votre mot de passe."},

        {"gen.trigger", "Touche de déclenchement"},
        {"gen.triggerSub", "Réécrit ce que vous venez de taper"},
        {"gen.triggerLine", "Touche de déclenchement pour la ligne"},
        {"gen.triggerLineSub", "Réécrit toute la ligne avant le curseur"},
        {"gen.target", "Langue cible"},
        {"gen.targetSub", "La langue dans laquelle votre texte doit finir"},
        {"gen.targetAuto", "Détection automatique"},
        {"gen.quality", "Qualité"},
        {"gen.qualitySub", "Le soin apporté aux corrections. « Élevée » utilise environ 1,7× plus de votre quota"},
        {"gen.qualityFast", "Normale"},
        {"gen.qualityAccurate", "Élevée"},
        {"gen.speed", "Vitesse"},
        {"gen.speedSub", "La rapidité des conversions. « Élevée » utilise environ 2× plus de votre quota"},
        {"gen.speedDefault", "Normale"},
        {"gen.speedFast", "Élevée"},
        {"gen.hud", "Afficher l’indicateur de progression"},
        {"gen.hudSub", "Un petit indicateur près de votre texte pendant que Velloq réfléchit"},
        {"gen.sound", "Émettre un son une fois terminé"},
        {"gen.language", "Langue de l’interface"},
        {"gen.languageSub", "La langue des menus et des réglages"},
        {"gen.launchLogin", "Lancer Velloq à l’ouverture de session"},
        {"gen.axNote", "macOS exige l’autorisation d’accessibilité pour voir la touche que vous pressez et remplacer le "
                       "texte que vous venez de taper. Velloq ne lit rien d’autre."},
        {"gen.footer", "Velloq ne garde que ce que vous avez tapé depuis la dernière pause, en mémoire. Ce texte n’est "
                       "envoyé pour conversion que lorsque vous pressez la touche de déclenchement."},
        {"gen.autoUpdate", "Rechercher automatiquement les mises à jour"},
        {"gen.autoUpdateSub", "Recherche les nouvelles versions en arrière-plan"},
        {"gen.crashReports", "Envoyer les rapports de plantage"},
        {"gen.crashReportsSub", "Diagnostics uniquement — jamais ce que vous tapez"},

        {"shortcut.help", "Cliquez, puis pressez les touches voulues"},
        {"shortcut.recording", "Enregistrement… pressez une touche (Échap pour annuler)"},
        {"shortcut.needsModifier", "Au moins une touche de modification est requise"},
        {"shortcut.unavailable", "Un autre programme utilise déjà ce raccourci"},

        {"perm.ax", "Accessibilité"},
        {"perm.axWhy", "Détecte la touche de déclenchement et remplace le texte que vous venez de taper"},
        {"perm.granted", "Accordée"},
        {"perm.notGranted", "Non accordée"},

        {"priv.buffer", "La frappe reste en mémoire"},
        {"priv.bufferSub", "Les dernières frappes ne sont gardées qu’en mémoire et jamais écrites sur le disque"},
        {"priv.secure", "Les champs de mot de passe sont ignorés"},
        {"priv.secureSub", "Tant que la saisie sécurisée de macOS est active, Velloq cesse complètement d’observer le "
                           "clavier"},
        {"priv.trigger", "Envoi uniquement sur pression"},
        {"priv.triggerSub", "Rien ne quitte votre ordinateur avant que vous pressiez la touche de déclenchement"},
        {"priv.alwaysBadge", "Toujours"},
        {"priv.improve", "Aider à améliorer Velloq"},
        {"priv.improveSub", "Partager les textes avant et après conversion pour améliorer la précision. Les contenus "
                            "confidentiels sont masqués sur le serveur"},
        {"priv.footer", "Velloq n’affiche aucune publicité. Le réseau sert uniquement à la conversion quand vous pressez "
                        "la touche de déclenchement, à la synchronisation des réglages quand vous êtes connecté et — si "
                        "activé — à l’envoi de données anonymes d’amélioration."},

        {"toast.converting", "Conversion…"},
        {"toast.failed", "Échec de la conversion — votre texte est inchangé"},
        {"toast.nothingToFix", "Rien à corriger"},
        {"toast.kanaUnreadable", "La saisie en kana n’est pas prise en charge dans cette app — passez à une saisie latine"},
        {"toast.imeComposing", "Remplacement impossible pendant la composition IME — validez d’abord le texte"},
        {"toast.discarded", "Conversion annulée (vous avez interagi)"},
        {"toast.quota", "Limite quotidienne de conversions atteinte"},
        {"toast.signIn", "Connectez-vous sur velloq.app pour utiliser la conversion"},
        {"toast.noPermission", "Accordez l’autorisation d’accessibilité pour convertir"},

        {"about.tagline", "Corrige ce que vous venez de taper, dans n’importe quelle app"},
        {"about.languages", "Fonctionne avec du texte dans toutes les langues · interface en 14 langues"},
        {"about.version", "Version %@"},
        {"about.copyright", "© 2025 Velloq"},

        {"onb.welcomeBody", "Continuez à taper dans l’app où vous êtes déjà. Quand quelque chose sort de travers — la "
                            "mauvaise écriture, des accents manquants, le clavier resté sur la mauvaise disposition ou une "
                            "simple faute de frappe —, pressez la touche de déclenchement et Velloq le réécrit sur place."},
        {"onb.continue", "Continuer"},
        {"onb.permTitle", "Une seule autorisation"},
        {"onb.openSettings", "Pas de demande ? Ouvrir Réglages Système"},
        {"onb.skipPerm", "Passer pour l’instant"},
        {"onb.waiting", "En attente de l’autorisation — la suite s’affiche automatiquement une fois accordée"},
        {"onb.tutTitle", "Comment ça marche"},
        {"onb.tutBody", "Pas de fenêtre en plus, pas de changement de méthode de saisie :"},
        {"onb.tutType", "Tapez comme d’habitude — fautes comprises"},
        {"onb.tutConvert", "Réécrire ce que vous venez de taper"},
        {"onb.tutAgain", "Pressez à nouveau pour une autre proposition"},
        {"onb.tutUndo", "Annuler rétablit votre texte d’origine"},
        {"onb.demoBefore", "Ca va tres bien, merci"},
        {"onb.demoAfter", "Ça va très bien, merci"},
        {"onb.improveTitle", "Aider à améliorer Velloq"},
        {"onb.improveBody", "Les textes avant et après conversion servent à améliorer la précision. Les contenus "
                            "confidentiels sont masqués sur le serveur."},
        {"onb.crashTitle", "Envoyer les rapports de plantage"},
        {"onb.crashBody", "Diagnostics uniquement — jamais ce que vous tapez. Modifiable à tout moment dans les Réglages."},
        {"onb.start", "Commencer"},
        {"onb.readyTitle", "Tout est prêt"},

        {"dic.termsTitle", "Termes"},
        {"dic.termsSub", "Noms et mots que la conversion doit connaître et écrire à votre façon"},
        {"dic.termPlaceholder", "Ajouter un terme"},
        {"dic.termsEmpty", "Aucun terme pour l’instant"},
        {"dic.termDuplicate", "« %@ » figure déjà dans la liste"},
        {"dic.replTitle", "Remplacements"},
        {"dic.replSub", "Remplace une expression par votre propre texte après chaque conversion"},
        {"dic.phrasePlaceholder", "Expression"},
        {"dic.expansionPlaceholder", "Remplacer par"},
        {"dic.replEmpty", "Aucun remplacement pour l’instant"},
        {"dic.footer", "Les termes sont envoyés comme indices pour la conversion ; les remplacements sont appliqués "
                       "ensuite. Partagé avec Tamberly."},
    };
    return list;
}
