#pragma once

#include <QList>
#include <QString>
#include <QStringView>
#include <optional>

// What a trigger converts: cutting the run, line and context out of the text around the caret, and the
// measures of terminal text. Counts are user-perceived characters unless they say UTF-16.
namespace TextRun {

enum class Scope { Run, Line };
enum class Mode { Latin, Proofread };

// The word the conversion service knows the mode by: "latin" or "proofread".
QString modeName(Mode mode);

struct Extraction
{
    QString run;          // never empty, at most 300 characters
    bool proofread = false;
    int replaceCount = 0; // characters at the end of the text before the caret used up by the run and trailing
    QString trailing;     // whitespace between the run and the caret, kept out of the run
    int afterCount = 0;   // UTF-16 units of the run after the caret (line scope)
    friend bool operator==(const Extraction &, const Extraction &) = default;
};

// One minimal edit of the old text: positions and lengths in characters of the old text.
struct Segment
{
    int start = 0;
    int length = 0;
    QString insert;
    friend bool operator==(const Segment &, const Segment &) = default;
};

inline constexpr int windowCharacters = 600;
inline constexpr int runCharacters = 300;
inline constexpr int contextCharacters = 100;

std::optional<Extraction> extract(QStringView before);
std::optional<Extraction> extractLine(QStringView before, QStringView following);
std::optional<QString> contextBefore(QStringView text);
std::optional<QString> contextAfter(QStringView text);
QString trimPromptFromLastLine(QStringView text);

// UTF-16 offset just after the last character that is not whitespace (0 for blank text).
int terminalCaretIndex(QStringView text);
// Drops the filler cell (a space or NUL) that a terminal puts after each double-width character.
QString stripWideCellPadding(QStringView text);
// Terminal cells: 2 per double-width character, the UTF-16 length of any other.
int terminalCellLength(QStringView text);

// Above this many characters in either text the difference would cost too much time and memory: the edit is
// then one segment that removes all of the old text and inserts all of the new, a retype of the whole run.
inline constexpr int segmentCharacters = 1000;

// The minimal edits that turn oldText into newText, in ascending order of start.
QList<Segment> editSegments(QStringView oldText, QStringView newText);

// The text's user-perceived characters, as views into it (ASCII stretches without the cluster rules' cost).
QList<QStringView> characters(QStringView text);

// Character classes shared with the readers and writers of the focused field.
bool isLineBreak(char32_t c);
bool isWhitespace(char32_t c);
bool isWide(char32_t c);
// Trims U+0009 and space separators from both ends.
QString trimSpacesAndTabs(QStringView text);
// Trims spaces, tabs and line breaks from both ends.
QString trimWhitespaceAndLineBreaks(QStringView text);

} // namespace TextRun
