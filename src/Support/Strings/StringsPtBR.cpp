/*
 * Makes the Brazilian Portuguese interface texts available without allocating or copying them.
 * ptBR() owns a constant table whose rows join a fixed key to a translated text, and its return
 * statement wraps that table in a span. Control passes through no branch, loop or lookup, so each
 * call gives the complete table, and picking a row is left to the caller. The table is the only
 * data involved and stays constant, which means that callers can hold views of it at the same time
 * without affecting one another.
 */
#include "LocalizationTables.h"

std::span<const LocalizationTables::Entry> LocalizationTables::ptBR()
{
    // Commands are infinitives ("Fazer login"), instructions are imperatives ("Faça login para ver
    // seu uso"). usage.resets reads "Reinicia em %@", so the inserted value has to make sense
    // after "em". With 40, usage.usedPct becomes "40% usado", as %d takes the number and %% prints
    // one percent sign. %@ is not a standard C printf conversion, so the code that fills these
    // texts has to support it. gen.qualitySub and gen.speedSub quote the option name "Alta" and
    // must follow if that label changes. about.languages states 14 as plain text that does not
    // adjust itself.
    static constexpr Entry list[] = {
        {"menu.pause", "Pausar o Velloq"},
        {"menu.resume", "Retomar o Velloq"},
        {"menu.permissionNeeded", "Permissão de acessibilidade necessária…"},
        {"menu.settings", "Ajustes…"},
        {"menu.check_updates", "Verificar atualizações…"},
        {"menu.about", "Sobre o Velloq"},
        {"menu.quit", "Encerrar o Velloq"},
        {"menu.guide", "Guia de primeiros passos"},

        {"settings.title", "Ajustes"},

        {"tab.general", "Geral"},
        {"tab.privacy", "Privacidade"},
        {"tab.account", "Conta"},
        {"tab.about", "Sobre"},
        {"tab.usage", "Uso"},
        {"tab.permissions", "Permissões"},
        {"tab.dictionary", "Dicionário"},

        {"sub.general", "Teclas de acionamento, conversão e idioma"},
        {"sub.privacy", "O que é guardado e o que é enviado"},
        {"sub.usage", "Suas conversões de hoje e deste mês"},
        {"sub.account", "Login e sincronização dos ajustes"},
        {"sub.about", "Sobre o Velloq"},
        {"sub.permissions", "O que o app precisa para funcionar"},
        {"sub.dictionary", "Seus termos e substituições"},

        {"usage.today", "Hoje"},
        {"usage.month", "Este mês"},
        {"usage.usedPct", "%d%% usado"},
        {"usage.detail", "%d / %d conversões · custo %d%%"},
        {"usage.resets", "Reinicia em %@"},
        {"usage.plan", "Plano"},
        {"usage.lastUpdated", "Última atualização: %@"},
        {"usage.error", "Não foi possível carregar o uso"},
        {"usage.retry", "Tentar de novo"},
        {"usage.notSignedIn", "Faça login para ver seu uso"},
        {"usage.footer", "Há dois limites: o número de conversões e o custo delas. Vale o que você atingir primeiro, e a "
                         "barra mostra o mais restritivo dos dois. Qualidade alta e velocidade alta custam mais."},

        {"common.systemDefault", "Sistema"},
        {"common.grant", "Permitir"},
        {"common.checkNow", "Verificar agora"},
        {"common.add", "Adicionar"},
        {"common.granted", "Permitido"},
        {"common.back", "Voltar"},

        {"acct.signedOutTitle", "Sem login"},
        {"acct.signedOutBody", "Faça login para manter seus ajustes e seu dicionário sincronizados em todos os seus "
                               "computadores"},
        {"acct.signIn", "Fazer login"},
        {"acct.signOut", "Sair"},
        {"acct.signedIn", "Conectado"},
        {"acct.sync", "Sincronizar ajustes"},
        {"acct.syncBody", "Os mesmos ajustes em todos os computadores em que você fizer login"},
        {"acct.footer", "O login abre no seu navegador. O Velloq nunca vê sua senha."},

        {"gen.trigger", "Tecla de acionamento"},
        {"gen.triggerSub", "Reescreve o que você acabou de digitar"},
        {"gen.triggerLine", "Tecla de acionamento da linha"},
        {"gen.triggerLineSub", "Reescreve a linha inteira antes do cursor"},
        {"gen.target", "Idioma de destino"},
        {"gen.targetSub", "O idioma em que seu texto deve ficar"},
        {"gen.targetAuto", "Detectar automaticamente"},
        {"gen.quality", "Qualidade"},
        {"gen.qualitySub", "O cuidado com que as correções são feitas. “Alta” usa cerca de 1,7× mais da sua cota"},
        {"gen.qualityFast", "Normal"},
        {"gen.qualityAccurate", "Alta"},
        {"gen.speed", "Velocidade"},
        {"gen.speedSub", "A rapidez com que as conversões respondem. “Alta” usa cerca de 2× mais da sua cota"},
        {"gen.speedDefault", "Normal"},
        {"gen.speedFast", "Alta"},
        {"gen.hud", "Mostrar indicador de progresso"},
        {"gen.hudSub", "Um pequeno indicador perto do seu texto enquanto o Velloq pensa"},
        {"gen.sound", "Tocar um som ao terminar"},
        {"gen.language", "Idioma da interface"},
        {"gen.languageSub", "O idioma dos menus e dos ajustes"},
        {"gen.launchLogin", "Abrir o Velloq ao iniciar a sessão"},
        {"gen.axNote", "O macOS exige a permissão de acessibilidade para ver a tecla que você pressiona e substituir o "
                       "texto que você acabou de digitar. O Velloq não lê mais nada."},
        {"gen.footer", "O Velloq guarda apenas o que você digitou desde a última pausa, e só na memória. Isso é enviado "
                       "para conversão somente quando você pressiona a tecla de acionamento."},
        {"gen.autoUpdate", "Verificar atualizações automaticamente"},
        {"gen.autoUpdateSub", "Procura novas versões em segundo plano"},
        {"gen.crashReports", "Enviar relatórios de falhas"},
        {"gen.crashReportsSub", "Somente diagnósticos — nunca o que você digita"},

        {"shortcut.help", "Clique e pressione as teclas desejadas"},
        {"shortcut.recording", "Gravando… pressione uma tecla (esc para cancelar)"},
        {"shortcut.needsModifier", "É preciso pelo menos uma tecla modificadora"},
        {"shortcut.unavailable", "Outro programa já usa este atalho"},

        {"perm.ax", "Acessibilidade"},
        {"perm.axWhy", "Detecta a tecla de acionamento e substitui o texto que você acabou de digitar"},
        {"perm.granted", "Concedida"},
        {"perm.notGranted", "Não concedida"},

        {"priv.buffer", "A digitação fica na memória"},
        {"priv.bufferSub", "As últimas teclas digitadas ficam só na memória e nunca são gravadas no disco"},
        {"priv.secure", "Campos de senha são ignorados"},
        {"priv.secureSub", "Enquanto a entrada segura do macOS está ativa, o Velloq para completamente de observar o "
                           "teclado"},
        {"priv.trigger", "Enviado só quando você pressiona"},
        {"priv.triggerSub", "Nada sai do seu computador até você pressionar a tecla de acionamento"},
        {"priv.alwaysBadge", "Sempre"},
        {"priv.improve", "Ajude a melhorar o Velloq"},
        {"priv.improveSub", "Compartilhar os textos de antes e depois da conversão para melhorar a precisão. Conteúdo "
                            "confidencial é mascarado no servidor"},
        {"priv.footer", "O Velloq não tem anúncios. A rede é usada apenas para a conversão quando você pressiona a tecla "
                        "de acionamento, para sincronizar os ajustes quando você faz login e — se ativado — para enviar "
                        "dados anônimos de melhoria."},

        {"toast.converting", "Convertendo…"},
        {"toast.failed", "A conversão falhou — seu texto não foi alterado"},
        {"toast.nothingToFix", "Não havia nada para corrigir"},
        {"toast.kanaUnreadable", "A entrada em kana não é compatível com este app — mude para a entrada latina"},
        {"toast.imeComposing", "Não é possível substituir enquanto o IME está compondo — confirme o texto primeiro"},
        {"toast.discarded", "Conversão cancelada (você interagiu)"},
        {"toast.quota", "Limite diário de conversões atingido"},
        {"toast.signIn", "Faça login em velloq.app para usar a conversão"},
        {"toast.noPermission", "Conceda a permissão de acessibilidade para converter"},

        {"about.tagline", "Corrige o que você acabou de digitar, em qualquer app"},
        {"about.languages", "Funciona com texto em qualquer idioma · interface em 14 idiomas"},
        {"about.version", "Versão %@"},
        {"about.copyright", "© 2025 Velloq"},

        {"onb.welcomeBody", "Continue digitando no app em que você já está. Quando algo sair errado — o alfabeto errado, "
                            "acentos faltando, o teclado no layout errado ou só um erro de digitação —, pressione a tecla "
                            "de acionamento e o Velloq reescreve tudo no lugar."},
        {"onb.continue", "Continuar"},
        {"onb.permTitle", "Uma permissão"},
        {"onb.openSettings", "Nenhum aviso? Abrir os Ajustes do Sistema"},
        {"onb.skipPerm", "Pular por enquanto"},
        {"onb.waiting", "Aguardando a permissão — continua automaticamente assim que for concedida"},
        {"onb.tutTitle", "Como funciona"},
        {"onb.tutBody", "Sem janela extra, sem trocar a fonte de entrada:"},
        {"onb.tutType", "Digite como sempre — com erros e tudo"},
        {"onb.tutConvert", "Reescreva o que você acabou de digitar"},
        {"onb.tutAgain", "Pressione de novo para outra sugestão"},
        {"onb.tutUndo", "Desfazer traz seu texto original de volta"},
        {"onb.demoBefore", "nao sei o que e isso"},
        {"onb.demoAfter", "não sei o que é isso"},
        {"onb.improveTitle", "Ajude a melhorar o Velloq"},
        {"onb.improveBody", "Os textos de antes e depois da conversão são usados para melhorar a precisão. Conteúdo "
                            "confidencial é mascarado no servidor."},
        {"onb.crashTitle", "Enviar relatórios de falhas"},
        {"onb.crashBody", "Somente diagnósticos — nunca o que você digita. Altere quando quiser nos Ajustes."},
        {"onb.start", "Começar"},
        {"onb.readyTitle", "Tudo pronto"},

        {"dic.termsTitle", "Termos"},
        {"dic.termsSub", "Nomes e palavras que a conversão deve conhecer e escrever do seu jeito"},
        {"dic.termPlaceholder", "Adicionar um termo"},
        {"dic.termsEmpty", "Nenhum termo ainda"},
        {"dic.termDuplicate", "“%@” já está na lista"},
        {"dic.replTitle", "Substituições"},
        {"dic.replSub", "Substitui uma expressão pelo seu próprio texto depois de cada conversão"},
        {"dic.phrasePlaceholder", "Expressão"},
        {"dic.expansionPlaceholder", "Substituir por"},
        {"dic.replEmpty", "Nenhuma substituição ainda"},
        {"dic.footer", "Os termos são enviados como dicas para a conversão; as substituições são aplicadas depois. "
                       "Compartilhado com o Tamberly."},
    };
    // Returning the array by name creates the span: its pointer is the first row and its size is
    // the number of rows the compiler counted from the braces. Nothing is copied, so the cost does
    // not grow with the table. This relies on list being static, because the span does not keep
    // the array alive; an automatic array would leave the caller with a dangling pointer. Several
    // threads may read the rows without a lock, as nothing writes to them. Placeholders must be
    // filled in a copy, because the literals cannot be modified.
    return list;
}
