/*
 * Places text in a box of given width, measuring through measurer_. singleLine() shapes one line
 * and either fits the box to it or cuts the text to the box. wrap() splits text into paragraphs
 * and words, cuts words wider than the box, and passes each paragraph to fillLines(), which packs
 * as many words as fit on a line and aligns them. Line positions are relative to the box.
 */
#include "platform/report/textlayout.h"
#include "platform/report/textmeasure.h"

#include <QStringList>
#include <algorithm>

namespace esc::report {

SingleLine TextLayout::singleLine(int font, const QString& text, Um left, Um width, HAlign align, bool autoSize) const {
    SingleLine out;
    out.boxLeft = left;
    out.boxWidth = width;
    TextLine& line = out.line;
    line.text = text;
    line.shaped = measurer_.shape(font, text);
    line.width = line.shaped->width;
    // The box shrinks or grows to the text while keeping the aligned edge or the centre: left 100,
    // width 50 and a line of 30 give a box at 120 for right and 110 for centre.
    if (autoSize) {
        out.boxWidth = line.width;
        if (align == HAlign::Right)
            out.boxLeft = left + width - line.width;
        else if (align == HAlign::Center)
            out.boxLeft = left + (width - line.width) / 2;
    } else if (line.width > width) {
        line.text = text.left(measurer_.fitChars(font, text, width, line.shaped.get()));
        // Shaped again because the glyphs and width so far belong to the uncut text.
        line.shaped = measurer_.shape(font, line.text);
        line.width = line.shaped->width;
    }
    if (align == HAlign::Right)
        line.x = out.boxWidth - line.width;
    else if (align == HAlign::Center)
        line.x = (out.boxWidth - line.width) / 2;
    return out;
}

namespace {

// A word and its advance; a piece of a word cut at the box is marked wider than the box so that it
// stands on its own line.
using Word = std::pair<QString, Um>;

// Lines of one paragraph from its words, `space` apart.
void fillLines(const std::vector<Word>& words, Um width, Um space, HAlign align, std::vector<TextLine>& out) {
    size_t i = 0;
    while (i < words.size()) {
        size_t j = i + 1;
        // Limits a piece marked wider than the box to the box width, so alignment doesn't compute
        // a negative position from it.
        Um lineWidth = min(words[i].second, width);
        while (j < words.size() && lineWidth + space + words[j].second <= width) {
            lineWidth += space + words[j].second;
            ++j;
        }
        TextLine line;
        const bool lastOfParagraph = j == words.size();
        for (size_t k = i; k < j; ++k) {
            if (k > i)
                line.text += QLatin1Char(' ');
            line.text += words[k].first;
        }
        line.width = lineWidth;
        // The last line of a paragraph and a line of one word stay unstretched; the latter would
        // also divide by zero gaps.
        if (align == HAlign::Justify && !lastOfParagraph && j - i > 1) {
            Um wordsWidth;
            for (size_t k = i; k < j; ++k)
                wordsWidth += words[k].second;
            const qint64 gaps = qint64(j - i - 1);
            // All the space between words, normal blanks included, since only the word widths are
            // subtracted.
            const Um extra = width - wordsWidth;
            Um x;
            for (size_t k = i; k < j; ++k) {
                line.words.emplace_back(words[k].first, x);
                // The extra space shared out so that the gaps add up to it exactly.
                x += words[k].second + Um(extra.value() * qint64(k - i + 1) / gaps - extra.value() * qint64(k - i) / gaps);
            }
            line.width = width;
        } else if (align == HAlign::Right) {
            line.x = width - lineWidth;
        } else if (align == HAlign::Center) {
            line.x = (width - lineWidth) / 2;
        }
        out.push_back(std::move(line));
        i = j;
    }
}

} // namespace

std::vector<TextLine> TextLayout::wrap(int font, const QString& text, Um width, WrapMode mode, HAlign align) const {
    std::vector<TextLine> lines;
    const Um space = measurer_.width(font, QStringLiteral(" "));
    QString normalised = text;
    // The pair must go first; otherwise its two characters would count as two line breaks.
    normalised.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    normalised.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    for (const QString& paragraph : normalised.split(QLatin1Char('\n'))) {
        std::vector<Word> words;
        for (const QString& word : paragraph.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            const Um wordWidth = measurer_.width(font, word);
            if (wordWidth <= width) {
                words.emplace_back(word, wordWidth);
                continue;
            }
            // Each piece is measured from where the previous one ended, so breaking a long word
            // costs about measuring it twice.
            QStringView rest(word);
            while (!rest.isEmpty()) {
                // At least one character is taken even when none fits, or the loop would never end
                // in a very narrow box.
                const qsizetype fit = std::max(1, measurer_.fitChars(font, rest, width));
                QString piece = rest.left(fit).toString();
                const Um pieceWidth = measurer_.width(font, piece);
                words.emplace_back(std::move(piece), pieceWidth);
                if (mode == WrapMode::WordBoundary) {
                    // In this mode only the first piece of an overlong word is kept and the rest
                    // is dropped. One unit over the box width stops fillLines() from joining it to
                    // a neighbour.
                    words.back().second = width + Um(1);
                    break;
                }
                rest = rest.mid(fit);
            }
        }
        // An empty or blank paragraph still takes up one line.
        if (words.empty()) {
            lines.emplace_back();
            continue;
        }
        qsizetype indent = 0;
        while (indent < paragraph.size() && paragraph.at(indent) == QLatin1Char(' '))
            ++indent;
        if (indent > 0) {
            // Splitting dropped the leading blanks, so they go back onto the first word and into
            // its width; runs of blanks between words stay reduced to one.
            words.front().first.prepend(QString(indent, QLatin1Char(' ')));
            words.front().second += Um(space.value() * qint64(indent));
        }
        fillLines(words, width, space, align, lines);
    }
    return lines;
}

} // namespace esc::report
