#include "Support/AppLanguage.h"
#include "Support/L10n.h"

#include <QDir>
#include <QFontDatabase>
#include <QGridLayout>
#include <QLabel>
#include <QRawFont>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>
#include <iostream>

namespace {

// Han characters are drawn differently in each of the four CJK locales; each gets its own face.
QStringList familiesFor(AppLanguage language)
{
    switch (language.value()) {
    case AppLanguage::ja: return {"Noto Sans CJK JP"};
    case AppLanguage::ko: return {"Noto Sans CJK KR"};
    case AppLanguage::zhHans: return {"Noto Sans CJK SC"};
    case AppLanguage::zhHant: return {"Noto Sans CJK TC"};
    default: return {"Noto Sans", "DejaVu Sans"};
    }
}

QFontDatabase::WritingSystem writingSystemFor(AppLanguage language)
{
    switch (language.value()) {
    case AppLanguage::ja: return QFontDatabase::Japanese;
    case AppLanguage::ko: return QFontDatabase::Korean;
    case AppLanguage::zhHans: return QFontDatabase::SimplifiedChinese;
    case AppLanguage::zhHant: return QFontDatabase::TraditionalChinese;
    case AppLanguage::ru: return QFontDatabase::Cyrillic;
    default: return QFontDatabase::Latin;
    }
}

const char *sampleKeys[] = {"menu.quit", "toast.failed", "gen.language", "onb.demoAfter", "usage.usedPct"};

TEST(L10nScreenshot, SampleTextsInAllFourteenLanguages)
{
    QWidget sheet;
    sheet.setAutoFillBackground(true);
    QPalette palette = sheet.palette();
    palette.setColor(QPalette::Window, Qt::white);
    palette.setColor(QPalette::WindowText, Qt::black);
    sheet.setPalette(palette);
    auto *grid = new QGridLayout(&sheet);
    grid->setHorizontalSpacing(18);
    grid->setVerticalSpacing(6);

    int row = 0;
    for (AppLanguage language : AppLanguage::allCases()) {
        QFont font;
        font.setFamilies(familiesFor(language));
        font.setPixelSize(14);
        const QRawFont raw = QRawFont::fromFont(font, writingSystemFor(language));
        ASSERT_TRUE(raw.isValid()) << language.code().toStdString();

        QStringList cells{language.displayName()};
        for (const char *key : sampleKeys) {
            const QString text = L10n::string(language, QString::fromLatin1(key));
            cells << (QByteArrayView(key) == "usage.usedPct" ? L10n::format(text, 42) : text);
        }
        int column = 0;
        for (const QString &cell : cells) {
            // Every character drawn has a glyph in the face chosen for its language.
            for (const char32_t ucs4 : cell.toUcs4()) {
                if (ucs4 > 0x20) {
                    EXPECT_TRUE(raw.supportsCharacter(ucs4))
                        << language.code().toStdString() << " U+" << std::hex << quint32(ucs4);
                }
            }
            auto *label = new QLabel(cell);
            QFont cellFont = font;
            cellFont.setBold(column == 0);
            label->setFont(cellFont);
            grid->addWidget(label, row, column++);
        }
        ++row;
    }

    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    const QPixmap shot = sheet.grab();
    const QString folder = QStringLiteral(VELLOQ_BINARY_DIR "/screenshots");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = folder + QStringLiteral("/interface-languages.png");
    ASSERT_TRUE(shot.save(path));
    std::cout << "screenshot: " << path.toStdString() << "\n";
}

} // namespace
