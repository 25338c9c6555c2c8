/*
 * These tests switch the language that Qt's own widget texts appear in and check the result
 * through QLineEdit menus, dialog buttons and QCoreApplication::translate. A code given to
 * FrameworkLanguage decides the language, and without one the AppleLanguages list in the standard
 * defaults does. Some cases run on Qt's installed catalogs, others on small .qm files that the
 * helpers build byte by byte in a temporary folder. FrameworkLanguage, UserDefaults::standard()
 * and L10n::shared() are process-wide state, so the fixture resets the first two around its tests.
 * Open widgets learn of a switch by event, so it has to be delivered before their texts are read.
 */
#include "Support/UserDefaults.h"
#include "Support/FrameworkLanguage.h"
#include "Support/L10n.h"

#include <QAction>
#include <QApplication>
#include <QDataStream>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace {

// The menu is built anew on each call, so its texts are those of the language in force now. The
// caller of createStandardContextMenu owns the menu, hence the unique_ptr.
QStringList contextMenuTexts(QLineEdit &edit)
{
    std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
    QStringList texts;
    // Qt may append the shortcut after a tab, so "&Copy\tCtrl+C" is cut to "&Copy". The mnemonic
    // ampersand stays and has to appear in the expected texts.
    for (QAction *action : menu->actions())
        if (!action->isSeparator())
            texts << action->text().section(u'\t', 0, 0);
    return texts;
}

// The box must have been created with a Cancel button, since button() returns null for one it
// lacks.
QString cancelText(QDialogButtonBox &box)
{
    return box.button(QDialogButtonBox::Cancel)->text();
}

// Lets Qt deliver the language-change notices it posts to widgets without a native window.
void deliverLanguageChange()
{
    // A null receiver means every object with a pending event of this type. The processEvents call
    // after it handles whatever the widgets queue in response.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
    QCoreApplication::processEvents();
}

class FrameworkLanguageTest : public ::testing::Test
{
protected:
    // The defaults are cleared first, so that dropping the code falls back on a list no earlier
    // test has filled. The translations path is also static state and could otherwise still name
    // another test's deleted folder.
    void SetUp() override
    {
        UserDefaults::standard().clear();
        FrameworkLanguage::setTranslationsPath(QString());
        FrameworkLanguage::setCode(std::nullopt);
        FrameworkLanguage::installOnce();
    }
    // Runs after a failed assertion too, so a code or folder set by one test does not leak into
    // tests elsewhere in the same program.
    void TearDown() override
    {
        FrameworkLanguage::setCode(std::nullopt);
        FrameworkLanguage::setTranslationsPath(QString());
    }
};

} // namespace

// A minimal Qt translation catalog: (context, source) -> translation, without plural rules.
QByteArray catalog(const QList<std::tuple<QByteArray, QByteArray, QString>> &messages)
{
    // Must give the same value as QTranslator's own hash, or lookups in the built file find
    // nothing. The top four bits are folded back and cleared at each step, which keeps the value
    // within 28 bits: "ab" gives 0x61, then 0x610 + 0x62 = 0x672. A result of zero, as for an
    // empty text, becomes 1.
    auto elfHash = [](const QByteArray &text) {
        quint32 h = 0;
        for (const char c : text) {
            h = (h << 4) + quint8(c);
            const quint32 g = h & 0xf0000000;
            if (g)
                h ^= g >> 24;
            h &= ~g;
        }
        return h ? h : 1;
    };
    QByteArray bodies;
    QList<std::pair<quint32, quint32>> index;
    {
        QDataStream out(&bodies, QIODevice::WriteOnly);
        for (const auto &[context, source, translation] : messages) {
            // The offset is read before the record is written, so it points at the record's first
            // byte. A record for ("QLineEdit", "&Copy", "fr-copy") takes 5 + 14 bytes of
            // translation, 5 + 5 of source, 5 + 9 of context and 1 end byte, so the next one
            // starts at 44.
            index.append({elfHash(source), quint32(bodies.size())});
            // The length is in bytes, two for each UTF-16 unit. QDataStream writes big-endian by
            // default, which is the order the format wants.
            out << quint8(3) << quint32(translation.size() * 2); // translation, UTF-16 big-endian
            for (const QChar c : translation)
                out << quint16(c.unicode());
            out << quint8(6) << quint32(source.size());
            out.writeRawData(source.constData(), int(source.size()));
            out << quint8(7) << quint32(context.size());
            out.writeRawData(context.constData(), int(context.size()));
            out << quint8(1);
        }
    }
    // QTranslator finds a hash by binary search, so the index has to be in ascending order. Pairs
    // compare by hash first and by offset only when hashes are equal.
    std::sort(index.begin(), index.end());
    QByteArray file;
    QDataStream out(&file, QIODevice::WriteOnly);
    const quint8 magic[] = {0x3c, 0xb8, 0x64, 0x18, 0xca, 0xef, 0x9c, 0x95,
                            0xcd, 0x21, 0x1c, 0xbf, 0x60, 0xa1, 0xbd, 0xdd};
    // Raw writes, because streaming a QByteArray with << would put a length in front of the bytes.
    out.writeRawData(reinterpret_cast<const char *>(magic), sizeof magic);
    // Each index entry is a hash and an offset of four bytes each, so two messages make a section
    // of 16 bytes.
    out << quint8(0x42) << quint32(index.size() * 8);
    for (const auto &[hash, offset] : index)
        out << hash << offset;
    out << quint8(0x69) << quint32(bodies.size());
    out.writeRawData(bodies.constData(), int(bodies.size()));
    return file;
}

// The function returns void because ASSERT_TRUE needs that; a failed open ends this helper and
// marks the test as failed. The file is flushed and closed when f goes out of scope, so a catalog
// is complete on disk once the call returns.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Asks the installed translators directly, without a widget. When none has an answer, translate
// returns the source itself, so getting "&Paste" back means that no catalog translated it.
QString lineEditText(const char *source)
{
    return QCoreApplication::translate("QLineEdit", source);
}

// The most specific catalog suffix comes first and the bare language after it. Script codes map to
// a region, as zh-Hans does to zh_CN. Only English ends in "Base", the suffix reported when no
// English file is found.
TEST(FrameworkLanguageCandidates, SearchOrderPerCode)
{
    EXPECT_EQ(FrameworkLanguage::candidates(QStringLiteral("pt-BR")), (QStringList{"pt_BR", "pt"}));
    EXPECT_EQ(FrameworkLanguage::candidates(QStringLiteral("zh-Hans")), (QStringList{"zh_CN", "zh"}));
    EXPECT_EQ(FrameworkLanguage::candidates(QStringLiteral("zh-Hant")), (QStringList{"zh_TW", "zh"}));
    EXPECT_EQ(FrameworkLanguage::candidates(QStringLiteral("en")), (QStringList{"en", "Base"}));
    EXPECT_EQ(FrameworkLanguage::candidates(QStringLiteral("de")), (QStringList{"de"}));
}

TEST_F(FrameworkLanguageTest, QtTextsFollowTheInterfaceLanguageAtOnce)
{
    // Both widgets exist before the first switch, so later checks show that open widgets change
    // their texts and not just new ones.
    QLineEdit edit;
    QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    // The list is stored before the code is dropped, because without a code the language is taken
    // from this list. It also makes the starting point English whatever the machine's locale is.
    UserDefaults::standard().setStringList(QStringLiteral("AppleLanguages"), {QStringLiteral("en")});
    FrameworkLanguage::setCode(std::nullopt);
    deliverLanguageChange();
    EXPECT_TRUE(contextMenuTexts(edit).contains(QStringLiteral("&Copy")));
    EXPECT_EQ(cancelText(box), QStringLiteral("Cancel"));

    L10n::shared().apply(QStringLiteral("de"));
    deliverLanguageChange();
    EXPECT_EQ(L10n::shared().string(QStringLiteral("settings.title")), QStringLiteral("Einstellungen"));
    EXPECT_TRUE(contextMenuTexts(edit).contains(QStringLiteral("&Kopieren"))) << contextMenuTexts(edit).join(u'|').toStdString();
    EXPECT_EQ(cancelText(box), QStringLiteral("Abbrechen")); // an existing button box retranslates itself

    L10n::shared().apply(QStringLiteral("fr"));
    deliverLanguageChange();
    EXPECT_TRUE(contextMenuTexts(edit).contains(QStringLiteral("Cop&ier")));
    EXPECT_EQ(cancelText(box), QStringLiteral("Annuler"));
    // Created after the switch, so it takes its French text at construction and needs no event.
    QDialogButtonBox fresh(QDialogButtonBox::Close);
    EXPECT_EQ(fresh.button(QDialogButtonBox::Close)->text(), QStringLiteral("Fermer"));

    L10n::shared().apply(QStringLiteral("en"));
    deliverLanguageChange();
    EXPECT_EQ(cancelText(box), QStringLiteral("Cancel"));
    // The shared L10n outlives this test, so the applied choice is withdrawn here; the fixture
    // does not do that.
    L10n::shared().apply(std::nullopt);
}

TEST_F(FrameworkLanguageTest, SettingTheSameLanguageAgainLeavesWidgetsAlone)
{
    // Installed on the application object, the filter sees events for every object in the program.
    // Returning false lets each event go on to its receiver.
    struct Counter : QObject
    {
        int changes = 0;
        bool eventFilter(QObject *, QEvent *event) override
        {
            changes += event->type() == QEvent::LanguageChange;
            return false;
        }
    } counter;
    qApp->installEventFilter(&counter);
    UserDefaults::standard().setStringList(QStringLiteral("AppleLanguages"), {QStringLiteral("fr")});
    // Covers both ways a language gets chosen: no code, where the stored French list decides, and
    // an explicit code.
    for (const std::optional<QString> &code :
         {std::optional<QString>(), std::optional<QString>(QStringLiteral("ja"))}) {
        FrameworkLanguage::setCode(code);
        deliverLanguageChange();
        // The first setCode may cause a real change, so its events are delivered and the count is
        // reset. Only what the repeated call sends is measured.
        counter.changes = 0;
        FrameworkLanguage::setCode(code);
        deliverLanguageChange();
        EXPECT_EQ(counter.changes, 0) << code.value_or(QStringLiteral("none")).toStdString();
    }
    // The counter lives on the stack, so the filter comes off before it is destroyed.
    qApp->removeEventFilter(&counter);
}

TEST_F(FrameworkLanguageTest, EveryInterfaceLanguageFindsQtsCatalog)
{
    // Left is the interface code, right the suffix of the Qt catalog that must be found. This
    // needs Qt's translation files on the machine running the test.
    const std::pair<const char *, const char *> expected[] = {
        {"en", "en"}, {"ja", "ja"}, {"ko", "ko"}, {"zh-Hans", "zh_CN"}, {"zh-Hant", "zh_TW"},
        {"de", "de"}, {"fr", "fr"}, {"es", "es"}, {"pt-BR", "pt_BR"},  {"ru", "ru"},
        {"it", "it"}, {"nl", "nl"}, {"pl", "pl"}, {"tr", "tr"},
    };
    for (const auto &[code, suffix] : expected) {
        FrameworkLanguage::setCode(QString::fromLatin1(code));
        EXPECT_EQ(FrameworkLanguage::installedSuffix(QStringLiteral("qtbase")), QLatin1String(suffix)) << code;
        // For English the translated text equals the source, so a difference can be demanded only
        // of the other languages.
        if (QByteArrayView(code) != "en") {
            EXPECT_NE(lineEditText("&Copy"), QStringLiteral("&Copy")) << code;
        }
    }
    // The loop ends on Turkish, so this also shows that going back to English leaves no earlier
    // catalog answering.
    FrameworkLanguage::setCode(QStringLiteral("en"));
    EXPECT_EQ(lineEditText("&Copy"), QStringLiteral("&Copy"));
}

TEST_F(FrameworkLanguageTest, OverrideAnswersOnlyFromItsOwnCatalog)
{
    QTemporaryDir folder;
    // Invented texts such as "fr-copy" cannot come from Qt's real catalogs, so each answer tells
    // which file it was read from.
    writeFile(folder.filePath(QStringLiteral("qtbase_fr.qm")),
              catalog({{"QLineEdit", "&Copy", QStringLiteral("fr-copy")},
                       {"QLineEdit", "&Paste", QStringLiteral("fr-paste")}}));
    writeFile(folder.filePath(QStringLiteral("qtbase_de.qm")),
              catalog({{"QLineEdit", "&Copy", QStringLiteral("de-copy")}}));
    // The system's choice for this application: French.
    UserDefaults::standard().setStringList(QStringLiteral("AppleLanguages"), {QStringLiteral("fr")});
    FrameworkLanguage::setTranslationsPath(folder.path());
    EXPECT_EQ(FrameworkLanguage::installedSuffix(QStringLiteral("qtbase")), QStringLiteral("fr"));
    EXPECT_EQ(lineEditText("&Paste"), QStringLiteral("fr-paste"));

    // The German catalog lacks "&Paste": Qt's own text, not the French one.
    FrameworkLanguage::setCode(QStringLiteral("de"));
    EXPECT_EQ(lineEditText("&Copy"), QStringLiteral("de-copy"));
    EXPECT_EQ(lineEditText("&Paste"), QStringLiteral("&Paste"));

    // No Italian catalog: the system's choice answers.
    FrameworkLanguage::setCode(QStringLiteral("it"));
    EXPECT_EQ(lineEditText("&Copy"), QStringLiteral("fr-copy"));

    // English needs no file: Qt's built-in texts.
    FrameworkLanguage::setCode(QStringLiteral("en"));
    EXPECT_EQ(FrameworkLanguage::installedSuffix(QStringLiteral("qtbase")), QStringLiteral("Base"));
    EXPECT_EQ(lineEditText("&Paste"), QStringLiteral("&Paste"));

    // A catalog found once stays at hand for a later switch back.
    ASSERT_TRUE(QFile::remove(folder.filePath(QStringLiteral("qtbase_de.qm"))));
    FrameworkLanguage::setCode(QStringLiteral("de"));
    EXPECT_EQ(lineEditText("&Copy"), QStringLiteral("de-copy"));

    // With the code gone, the stored French list decides again.
    FrameworkLanguage::setCode(std::nullopt);
    EXPECT_EQ(lineEditText("&Copy"), QStringLiteral("fr-copy"));
}
