#include "LocalizationTables.h"

std::span<const LocalizationTables::Entry> LocalizationTables::es()
{
    static constexpr Entry list[] = {
        {"menu.pause", "Pausar Velloq"},
        {"menu.resume", "Reanudar Velloq"},
        {"menu.permissionNeeded", "Se necesita el permiso de accesibilidad…"},
        {"menu.settings", "Ajustes…"},
        {"menu.check_updates", "Buscar actualizaciones…"},
        {"menu.about", "Acerca de Velloq"},
        {"menu.quit", "Salir de Velloq"},
        {"menu.guide", "Guía de inicio"},

        {"settings.title", "Ajustes"},

        {"tab.general", "General"},
        {"tab.privacy", "Privacidad"},
        {"tab.account", "Cuenta"},
        {"tab.about", "Acerca de"},
        {"tab.usage", "Uso"},
        {"tab.permissions", "Permisos"},
        {"tab.dictionary", "Diccionario"},

        {"sub.general", "Teclas de activación, conversión e idioma"},
        {"sub.privacy", "Qué se guarda y qué se envía"},
        {"sub.usage", "Tus conversiones de hoy y de este mes"},
        {"sub.account", "Inicio de sesión y sincronización de ajustes"},
        {"sub.about", "Acerca de Velloq"},
        {"sub.permissions", "Lo que la app necesita para funcionar"},
        {"sub.dictionary", "Tus términos y sustituciones"},

        {"usage.today", "Hoy"},
        {"usage.month", "Este mes"},
        {"usage.usedPct", "%d %% usado"},
        {"usage.detail", "%d / %d conversiones · coste %d %%"},
        {"usage.resets", "Se restablece: %@"},
        {"usage.plan", "Plan"},
        {"usage.lastUpdated", "Última actualización: %@"},
        {"usage.error", "No se pudo cargar el uso"},
        {"usage.retry", "Reintentar"},
        {"usage.notSignedIn", "Inicia sesión para ver tu uso"},
        {"usage.footer", "Hay dos límites: el número de conversiones y su coste. Cuenta el que alcances primero, y la "
                         "barra muestra el más estricto de los dos. La calidad alta y la velocidad alta cuestan más."},

        {"common.systemDefault", "Sistema"},
        {"common.grant", "Permitir"},
        {"common.checkNow", "Comprobar ahora"},
        {"common.add", "Añadir"},
        {"common.granted", "Permitido"},
        {"common.back", "Atrás"},

        {"acct.signedOutTitle", "Sesión no iniciada"},
        {"acct.signedOutBody", "Inicia sesión para mantener tus ajustes y tu diccionario sincronizados en todos tus "
                               "ordenadores"},
        {"acct.signIn", "Iniciar sesión"},
        {"acct.signOut", "Cerrar sesión"},
        {"acct.signedIn", "Sesión iniciada"},
        {"acct.sync", "Sincronizar ajustes"},
        {"acct.syncBody", "Los mismos ajustes en cada ordenador donde inicies sesión"},
        {"acct.footer", "El inicio de sesión se abre en tu navegador. Velloq nunca ve tu contraseña."},

        {"gen.trigger", "Tecla de activación"},
        {"gen.triggerSub", "Reescribe lo que acabas de escribir"},
        {"gen.triggerLine", "Tecla de activación de línea"},
        {"gen.triggerLineSub", "Reescribe toda la línea antes del cursor"},
        {"gen.target", "Idioma de destino"},
        {"gen.targetSub", "El idioma en el que debe quedar tu texto"},
        {"gen.targetAuto", "Detectar automáticamente"},
        {"gen.quality", "Calidad"},
        {"gen.qualitySub", "Con qué cuidado se corrige. «Alta» usa aproximadamente 1,7× más de tu cuota"},
        {"gen.qualityFast", "Normal"},
        {"gen.qualityAccurate", "Alta"},
        {"gen.speed", "Velocidad"},
        {"gen.speedSub", "Con qué rapidez responden las conversiones. «Alta» usa aproximadamente 2× más de tu cuota"},
        {"gen.speedDefault", "Normal"},
        {"gen.speedFast", "Alta"},
        {"gen.hud", "Mostrar indicador de progreso"},
        {"gen.hudSub", "Un pequeño indicador junto a tu texto mientras Velloq piensa"},
        {"gen.sound", "Reproducir un sonido al terminar"},
        {"gen.language", "Idioma de la interfaz"},
        {"gen.languageSub", "El idioma de los menús y los ajustes"},
        {"gen.launchLogin", "Abrir Velloq al iniciar sesión"},
        {"gen.axNote", "macOS exige el permiso de accesibilidad para ver la tecla que pulsas y sustituir el texto que "
                       "acabas de escribir. Velloq no lee nada más."},
        {"gen.footer", "Velloq solo guarda lo que has escrito desde la última pausa, y solo en memoria. Se envía para su "
                       "conversión únicamente cuando pulsas la tecla de activación."},
        {"gen.autoUpdate", "Buscar actualizaciones automáticamente"},
        {"gen.autoUpdateSub", "Busca nuevas versiones en segundo plano"},
        {"gen.crashReports", "Enviar informes de fallos"},
        {"gen.crashReportsSub", "Solo diagnósticos, nunca lo que escribes"},

        {"shortcut.help", "Haz clic y pulsa las teclas que quieras"},
        {"shortcut.recording", "Grabando… pulsa una tecla (Esc para cancelar)"},
        {"shortcut.needsModifier", "Necesita al menos una tecla modificadora"},
        {"shortcut.unavailable", "Otro programa ya usa este atajo"},

        {"perm.ax", "Accesibilidad"},
        {"perm.axWhy", "Detecta la tecla de activación y sustituye el texto que acabas de escribir"},
        {"perm.granted", "Concedido"},
        {"perm.notGranted", "No concedido"},

        {"priv.buffer", "Lo que escribes se queda en memoria"},
        {"priv.bufferSub", "Las últimas pulsaciones solo se guardan en memoria y nunca se escriben en el disco"},
        {"priv.secure", "Los campos de contraseña se ignoran"},
        {"priv.secureSub", "Mientras la entrada segura de macOS está activa, Velloq deja de observar el teclado por "
                           "completo"},
        {"priv.trigger", "Solo se envía al pulsar"},
        {"priv.triggerSub", "Nada sale de tu ordenador hasta que pulsas la tecla de activación"},
        {"priv.alwaysBadge", "Siempre"},
        {"priv.improve", "Ayudar a mejorar Velloq"},
        {"priv.improveSub", "Compartir los textos de antes y después de la conversión para mejorar la precisión. El "
                            "contenido confidencial se enmascara en el servidor"},
        {"priv.footer", "Velloq no tiene anuncios. La red solo se usa para la conversión cuando pulsas la tecla de "
                        "activación, para sincronizar los ajustes cuando inicias sesión y, si lo activas, para enviar "
                        "datos anónimos de mejora."},

        {"toast.converting", "Convirtiendo…"},
        {"toast.failed", "La conversión falló; tu texto no ha cambiado"},
        {"toast.nothingToFix", "No había nada que corregir"},
        {"toast.kanaUnreadable", "La entrada en kana no es compatible con esta app; cambia a entrada latina"},
        {"toast.imeComposing", "No se puede sustituir mientras el IME está componiendo; confirma antes el texto"},
        {"toast.discarded", "Conversión cancelada (has interactuado)"},
        {"toast.quota", "Se alcanzó el límite diario de conversiones"},
        {"toast.signIn", "Inicia sesión en velloq.app para usar la conversión"},
        {"toast.noPermission", "Concede el permiso de accesibilidad para convertir"},

        {"about.tagline", "Corrige lo que acabas de escribir, en cualquier app"},
        {"about.languages", "Funciona con texto en cualquier idioma · interfaz en 14 idiomas"},
        {"about.version", "Versión %@"},
        {"about.copyright", "© 2025 Velloq"},

        {"onb.welcomeBody", "Sigue escribiendo en la app en la que ya estás. Cuando algo sale mal (la escritura "
                            "equivocada, tildes que faltan, el teclado en la distribución incorrecta o una simple errata), "
                            "pulsa la tecla de activación y Velloq lo reescribe en su sitio."},
        {"onb.continue", "Continuar"},
        {"onb.permTitle", "Un solo permiso"},
        {"onb.openSettings", "¿No aparece el aviso? Abrir Ajustes del Sistema"},
        {"onb.skipPerm", "Omitir por ahora"},
        {"onb.waiting", "Esperando el permiso; se continúa automáticamente en cuanto se conceda"},
        {"onb.tutTitle", "Cómo funciona"},
        {"onb.tutBody", "Sin ventanas extra y sin cambiar de método de entrada:"},
        {"onb.tutType", "Escribe como siempre, errores incluidos"},
        {"onb.tutConvert", "Reescribe lo que acabas de escribir"},
        {"onb.tutAgain", "Pulsa otra vez para otra propuesta"},
        {"onb.tutUndo", "Deshacer recupera tu texto original"},
        {"onb.demoBefore", "manana vamos a la payla"},
        {"onb.demoAfter", "mañana vamos a la playa"},
        {"onb.improveTitle", "Ayudar a mejorar Velloq"},
        {"onb.improveBody", "Los textos de antes y después de la conversión se usan para mejorar la precisión. El "
                            "contenido confidencial se enmascara en el servidor."},
        {"onb.crashTitle", "Enviar informes de fallos"},
        {"onb.crashBody", "Solo diagnósticos, nunca lo que escribes. Puedes cambiarlo cuando quieras en Ajustes."},
        {"onb.start", "Empezar"},
        {"onb.readyTitle", "Todo listo"},

        {"dic.termsTitle", "Términos"},
        {"dic.termsSub", "Nombres y palabras que la conversión debe conocer y escribir a tu manera"},
        {"dic.termPlaceholder", "Añadir un término"},
        {"dic.termsEmpty", "Aún no hay términos"},
        {"dic.termDuplicate", "«%@» ya está en la lista"},
        {"dic.replTitle", "Sustituciones"},
        {"dic.replSub", "Sustituye una frase por tu propio texto después de cada conversión"},
        {"dic.phrasePlaceholder", "Frase"},
        {"dic.expansionPlaceholder", "Sustituir por"},
        {"dic.replEmpty", "Aún no hay sustituciones"},
        {"dic.footer", "Los términos se envían como pistas para la conversión; las sustituciones se aplican después. "
                       "Compartido con Tamberly."},
    };
    return list;
}
