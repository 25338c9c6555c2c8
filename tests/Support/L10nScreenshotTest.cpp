/*
 * Draws a grid with one row per interface language and one column per sample text, and saves it as
 * a PNG for people to look at. Before a text goes into the grid it is laid out separately and its
 * glyphs are checked, so a character that no font can draw fails the test without anyone viewing
 * the picture.
 */
#include "Support/AppLanguage.h"
#include "Support/L10n.h"

#include <QDir>
#include <QApplication>
#include <QGlyphRun>
#include <QGridLayout>
#include <QLabel>
#include <QRawFont>
#include <QTextLayout>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>
#include <iostream>

namespace {

const char *sampleKeys[] = {"menu.quit", "toast.failed", "gen.language", "onb.demoAfter", "usage.usedPct"};

TEST(L10nScreenshot, SampleTextsInAllFourteenLanguages)
{
    QWidget sheet;
    // The background is filled and both colours are fixed, so the picture does not depend on the
    // desktop's theme.
    sheet.setAutoFillBackground(true);
    QPalette palette = sheet.palette();
    palette.setColor(QPalette::Window, Qt::white);
    palette.setColor(QPalette::WindowText, Qt::black);
    sheet.setPalette(palette);
    auto *grid = new QGridLayout(&sheet);
    grid->setHorizontalSpacing(18);
    grid->setVerticalSpacing(6);

    int row = 0;
    // The agent's own font: whatever it draws falls back from it, as its windows do.
    QFont font = QApplication::font();
    font.setPixelSize(14);
    for (AppLanguage language : AppLanguage::allCases()) {
        QStringList cells{language.displayName()};
        for (const char *key : sampleKeys) {
            const QString text = L10n::string(language, QString::fromLatin1(key));
            // Only this sample has a placeholder; it is filled with 42 so that the picture shows a
            // finished text.
            cells << (QByteArrayView(key) == "usage.usedPct" ? L10n::format(text, 42) : text);
        }
        int column = 0;
        for (const QString &cell : cells) {
            // Laid out as a label lays it out: no character comes out as the missing-glyph box.
            QTextLayout layout(cell, font);
            layout.beginLayout();
            layout.createLine();
            layout.endLayout();
            // Font fallback splits a text into several runs, each with its own font. Glyph index 0
            // is the missing-glyph box in any of them.
            for (const QGlyphRun &run : layout.glyphRuns()) {
                for (const quint32 glyph : run.glyphIndexes())
                    EXPECT_NE(glyph, 0u) << language.code().toStdString() << " in "
                                         << run.rawFont().familyName().toStdString() << ": "
                                         << cell.toStdString();
            }
            auto *label = new QLabel(cell);
            QFont cellFont = font;
            // The first column holds the language's name and serves as the row's heading.
            cellFont.setBold(column == 0);
            label->setFont(cellFont);
            grid->addWidget(label, row, column++);
        }
        ++row;
    }

    sheet.show();
    // The sheet has to be on screen before it is grabbed, so the test needs a platform that can
    // show windows.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    const QPixmap shot = sheet.grab();
    const QString folder = QStringLiteral(VELLOQ_BINARY_DIR "/screenshots");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = folder + QStringLiteral("/interface-languages.png");
    ASSERT_TRUE(shot.save(path));
    std::cout << "screenshot: " << path.toStdString() << "\n";
}

} // namespace
