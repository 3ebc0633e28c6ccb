#pragma once
// Rich text and its measurement.
//
// Tags (names in any case): <b>…</b>, <i>…</i>, <color=#rgb|#rgba|#rrggbb|#rrggbbaa|name>…</color>
// (names: black, blue, green, orange, purple, red, white, yellow), <size=N|Npx|N%|Nem|+N|-N>…</size>,
// <link="id">…</link> (quotes optional). Values may be quoted. An unknown or malformed tag stays in the
// text as written; a closing tag with nothing open is dropped.
//
// Measurement is a front-end service: the SDL front end measures with its fonts; headless runs use
// HeadlessTextMeasurer. Sizes are in the element's own units (screen pixels at scale 1).
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/math.hpp"

namespace engine {

struct RichStyle {
    bool bold = false;
    bool italic = false;
    std::optional<Color> color;  // none: the element's own colour
    float size = 0.0f;           // absolute font size
    std::string link;            // empty: not inside a link
    friend bool operator==(const RichStyle&, const RichStyle&) = default;
};

struct RichRun {
    std::string text;
    RichStyle style;
};

struct RichText {
    std::vector<RichRun> runs;  // neighbouring runs differ in style
    std::string plain;          // the text without its tags
};

RichText ParseRichText(std::string_view source, float fontSize);
// The text as it is, one run in the base style.
RichText PlainRichText(std::string_view source, float fontSize);

class TextMeasurer {
public:
    virtual ~TextMeasurer() = default;
    // Advance width of a UTF-8 run of text in one style.
    virtual float Width(std::string_view utf8, float fontSize, bool bold, bool italic) const = 0;
    virtual float LineHeight(float fontSize) const = 0;
};

// Fixed-width estimate: every character 0.5 × the font size wide, lines 1.2 × the font size high.
class HeadlessTextMeasurer final : public TextMeasurer {
public:
    float Width(std::string_view utf8, float fontSize, bool bold, bool italic) const override;
    float LineHeight(float fontSize) const override { return 1.2f * fontSize; }
};

std::size_t Utf8Length(std::string_view utf8);

// A laid-out block: lines from the top down, pieces from the left. Positions are relative to the
// block's top-left corner, x right and line tops counted downwards.
struct TextLayoutPiece {
    std::size_t run = 0;  // index into RichText::runs
    std::string text;
    float x = 0.0f;
    float width = 0.0f;
};

struct TextLayoutLine {
    std::vector<TextLayoutPiece> pieces;
    float top = 0.0f;  // distance from the block's top
    float width = 0.0f;
    float height = 0.0f;
};

struct TextLayout {
    std::vector<TextLayoutLine> lines;
    float width = 0.0f;
    float height = 0.0f;
};

// Breaks lines at '\n' and, when maxWidth > 0, wraps at spaces to stay within maxWidth (a word wider
// than a whole line is broken between characters). Spaces at a wrap are dropped.
TextLayout LayoutRichText(const RichText& text, float fontSize, float maxWidth, const TextMeasurer& measurer);

}  // namespace engine
