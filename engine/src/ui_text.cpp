/*
 * Turns tagged text into styled runs and breaks those runs into lines. ParseRichText feeds each
 * tag to a ParseState and starts a new run where the resulting style changes; PlainRichText skips
 * the tags. LayoutRichText cuts the runs into words, spaces and newlines, measures them through
 * the TextMeasurer and emits lines made of pieces. A piece names its run by index, so a layout
 * only makes sense together with the RichText it was made from.
 */
#include "engine/ui_text.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace engine {
namespace {

// Reads the length from the top bits of the lead byte: 0xE2 shifted right by 4 is 0xE, so three
// bytes. The bytes that follow are not checked, so the result can reach past the end of a cut-off
// string.
std::size_t CodepointBytes(unsigned char lead) {
    if (lead < 0x80) return 1;
    if ((lead >> 5) == 0x6) return 2;
    if ((lead >> 4) == 0xE) return 3;
    if ((lead >> 3) == 0x1E) return 4;
    return 1;  // a stray continuation byte counts as one character
}

std::string Lower(std::string_view s) {
    std::string out(s);
    // The cast to unsigned char matters: std::tolower is undefined for negative values, which
    // bytes above 127 become where char is signed.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

// Removes one pair of equal quotes after trimming. Mismatched quotes stay, and the size test keeps
// a single quote character from counting as both ends.
std::string_view Unquote(std::string_view v) {
    v = Trim(v);
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        return v.substr(1, v.size() - 2);
    return v;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Takes a colour name in any case, or # with 3, 4, 6 or 8 hex digits; anything else gives nullopt,
// which makes the tag show as plain text.
std::optional<Color> ParseColour(std::string_view v) {
    static constexpr struct {
        const char* name;
        Color colour;
    } kNamed[] = {{"black", {0, 0, 0, 1}},
                  {"blue", {0, 0, 1, 1}},
                  {"green", {0, 1, 0, 1}},
                  {"orange", {1, 0.5f, 0, 1}},
                  {"purple", {0.63f, 0.13f, 0.94f, 1}},
                  {"red", {1, 0, 0, 1}},
                  {"white", {1, 1, 1, 1}},
                  {"yellow", {1, 1, 0, 1}}};
    if (v.empty()) return std::nullopt;
    if (v.front() != '#') {
        const std::string name = Lower(v);
        for (const auto& n : kNamed)
            if (name == n.name) return n.colour;
        return std::nullopt;
    }
    v.remove_prefix(1);
    std::vector<int> digits;
    for (char c : v) {
        const int d = HexDigit(c);
        if (d < 0) return std::nullopt;
        digits.push_back(d);
    }
    // Alpha starts at 1, so the forms with 3 and 6 digits are opaque.
    float ch[4] = {0, 0, 0, 1};
    if (digits.size() == 3 || digits.size() == 4) {
        // Multiplying by 17 doubles the digit: 8 becomes 136, which is 0x88, and f becomes 255.
        for (std::size_t i = 0; i < digits.size(); ++i) ch[i] = static_cast<float>(digits[i] * 17) / 255.0f;
    } else if (digits.size() == 6 || digits.size() == 8) {
        // Two digits make one channel: 80 gives 8 * 16 + 0 = 128, about 0.502.
        for (std::size_t i = 0; i < digits.size() / 2; ++i)
            ch[i] = static_cast<float>(digits[2 * i] * 16 + digits[2 * i + 1]) / 255.0f;
    } else {
        return std::nullopt;
    }
    return Color{ch[0], ch[1], ch[2], ch[3]};
}

std::optional<float> ParseNumber(std::string_view v) {
    float out = 0.0f;
    const char* end = v.data() + v.size();
    auto [ptr, ec] = std::from_chars(v.data(), end, out);
    // The whole view has to be used up, so 12x is refused rather than read as 12. Empty input and
    // values out of range fail too.
    if (ec != std::errc{} || ptr != end) return std::nullopt;
    return out;
}

// <size=…>: absolute, "px", a percentage or "em" of the base size, or +/- relative to the current size.
std::optional<float> ParseSize(std::string_view v, float base, float current) {
    if (v.empty()) return std::nullopt;
    std::optional<float> n;
    float result = 0.0f;
    // The sign is cut off and applied by hand because from_chars does not accept a leading plus.
    // The rest must be a bare number, so +50% is refused.
    if (v.front() == '+' || v.front() == '-') {
        n = ParseNumber(v.substr(1));
        if (!n) return std::nullopt;
        result = current + (v.front() == '+' ? *n : -*n);
    } else if (v.back() == '%') {
        n = ParseNumber(v.substr(0, v.size() - 1));
        if (!n) return std::nullopt;
        // Percent and em go by the base size, so nested tags do not compound: with base 20, both
        // 150% and 1.5em give 30 at any depth.
        result = base * *n / 100.0f;
    } else if (v.size() > 2 && Lower(v.substr(v.size() - 2)) == "em") {
        n = ParseNumber(v.substr(0, v.size() - 2));
        if (!n) return std::nullopt;
        result = base * *n;
    } else if (v.size() > 2 && Lower(v.substr(v.size() - 2)) == "px") {
        n = ParseNumber(v.substr(0, v.size() - 2));
        if (!n) return std::nullopt;
        result = *n;
    } else {
        n = ParseNumber(v);
        if (!n) return std::nullopt;
        result = *n;
    }
    // A relative step may go below zero: -50 at a current size of 20 gives 0, not -30.
    return std::max(0.0f, result);
}

// The open tags at one point of the text. Bold and italic are counters, so text stays bold until
// as many tags are closed as were opened; colours, sizes and links are stacks whose top entry
// applies.
struct ParseState {
    float base = 0.0f;
    int bold = 0;
    int italic = 0;
    std::vector<Color> colours;
    std::vector<float> sizes;
    std::vector<std::string> links;

    RichStyle Style() const {
        RichStyle s;
        s.bold = bold > 0;
        s.italic = italic > 0;
        if (!colours.empty()) s.color = colours.back();
        s.size = sizes.empty() ? base : sizes.back();
        if (!links.empty()) s.link = links.back();
        return s;
    }

    // Applies a recognised tag and returns true; anything else leaves the state as it was.
    bool Apply(std::string_view tag) {
        const auto eq = tag.find('=');
        const std::string name = Lower(Trim(tag.substr(0, eq)));
        if (eq == std::string_view::npos) {
            // A closing tag with nothing to close is still recognised, so it vanishes from the
            // text without any effect.
            auto pop = [](auto& v) {
                if (!v.empty()) v.pop_back();
            };
            if (name == "b") {
                ++bold;
            } else if (name == "i") {
                ++italic;
            } else if (name == "/b") {
                // Stops at zero, so a stray closing tag does not cancel a later opening one.
                bold = std::max(0, bold - 1);
            } else if (name == "/i") {
                italic = std::max(0, italic - 1);
            } else if (name == "/color") {
                pop(colours);
            } else if (name == "/size") {
                pop(sizes);
            } else if (name == "/link") {
                pop(links);
            } else {
                return false;
            }
            return true;
        }
        const std::string_view value = Unquote(tag.substr(eq + 1));
        if (name == "color") {
            auto c = ParseColour(value);
            if (!c) return false;
            colours.push_back(*c);
            return true;
        }
        if (name == "size") {
            // The top of the stack is the current size: with base 20, +5 inside another +5 gives
            // 30.
            auto s = ParseSize(value, base, sizes.empty() ? base : sizes.back());
            if (!s) return false;
            sizes.push_back(*s);
            return true;
        }
        if (name == "link") {
            if (value.empty()) return false;
            links.emplace_back(value);
            return true;
        }
        return false;
    }
};

}  // namespace

// Counts steps from lead byte to lead byte. A sequence cut off at the end still counts as one,
// because the step past the end just stops the loop.
std::size_t Utf8Length(std::string_view utf8) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < utf8.size(); i += CodepointBytes(static_cast<unsigned char>(utf8[i]))) ++n;
    return n;
}

// Takes each character as half the font size wide and ignores style: four characters at size 20
// measure 40.
float HeadlessTextMeasurer::Width(std::string_view utf8, float fontSize, bool /*bold*/, bool /*italic*/) const {
    return 0.5f * fontSize * static_cast<float>(Utf8Length(utf8));
}

// Tags stay in the text as written. An empty source gives no run at all.
RichText PlainRichText(std::string_view source, float fontSize) {
    RichText out;
    out.plain = std::string(source);
    if (!source.empty()) {
        RichRun run;
        run.text = out.plain;
        run.style.size = fontSize;
        out.runs.push_back(std::move(run));
    }
    return out;
}

RichText ParseRichText(std::string_view source, float fontSize) {
    RichText out;
    ParseState state;
    state.base = fontSize;
    std::string pending;
    RichStyle pendingStyle = state.Style();
    // Moves the collected text into the runs. It joins the last run if the styles are equal, so
    // a<b></b>b ends up as the single run ab.
    auto flush = [&] {
        if (pending.empty()) return;
        if (!out.runs.empty() && out.runs.back().style == pendingStyle) {
            out.runs.back().text += pending;
        } else {
            out.runs.push_back({pending, pendingStyle});
        }
        out.plain += pending;
        pending.clear();
    };
    std::size_t i = 0;
    while (i < source.size()) {
        if (source[i] == '<') {
            const auto close = source.find('>', i + 1);
            if (close != std::string_view::npos) {
                const std::string_view tag = source.substr(i + 1, close - i - 1);
                // A second < inside means that the first one was only text. In a < <b>x the first
                // < is kept as a character and the scan goes on to find <b>.
                if (tag.find('<') == std::string_view::npos && state.Apply(tag)) {
                    // Apply has already changed the state, but pendingStyle still holds the style
                    // from before the tag, which is the one the collected text needs.
                    flush();
                    pendingStyle = state.Style();
                    i = close + 1;
                    continue;
                }
            }
        }
        pending += source[i];
        ++i;
    }
    flush();
    return out;
}

TextLayout LayoutRichText(const RichText& text, float fontSize, float maxWidth, const TextMeasurer& measurer) {
    enum class Kind { Word, Space, Newline };
    // The views point into text.runs, so tokens copy nothing and stay valid only while the
    // RichText is unchanged.
    struct Token {
        std::size_t run;
        std::string_view text;
        Kind kind;
    };
    std::vector<Token> tokens;
    for (std::size_t r = 0; r < text.runs.size(); ++r) {
        std::string_view s = text.runs[r].text;
        std::size_t i = 0;
        while (i < s.size()) {
            const char c = s[i];
            if (c == '\n') {
                tokens.push_back({r, s.substr(i, 1), Kind::Newline});
                ++i;
            } else if (c == '\r') {
                // Dropped, so a \r\n pair makes one line break.
                ++i;
            } else if (c == ' ' || c == '\t') {
                std::size_t j = i;
                while (j < s.size() && (s[j] == ' ' || s[j] == '\t')) ++j;
                tokens.push_back({r, s.substr(i, j - i), Kind::Space});
                i = j;
            } else {
                std::size_t j = i;
                while (j < s.size() && s[j] != ' ' && s[j] != '\t' && s[j] != '\n' && s[j] != '\r') ++j;
                tokens.push_back({r, s.substr(i, j - i), Kind::Word});
                i = j;
            }
        }
    }

    TextLayout layout;
    if (tokens.empty()) return layout;
    // A width of zero or less turns wrapping off; only newlines break lines then.
    const bool wrapping = maxWidth > 0.0f;
    constexpr float kSlack = 1e-3f;  // keeps a text that exactly fits its own preferred width on one line

    struct Item {
        std::size_t run;
        std::string text;
        float width;
        bool space;
    };
    std::vector<Item> items;
    float lineWidth = 0.0f;
    bool lineHasWord = false;
    float top = 0.0f;
    auto measure = [&](std::size_t run, std::string_view t) {
        const RichStyle& st = text.runs[run].style;
        return measurer.Width(t, st.size, st.bold, st.italic);
    };
    auto add = [&](std::size_t run, std::string_view t, float w, bool space) {
        // Spaces and words of one run stay separate items, so that finish can drop the trailing
        // spaces without cutting into a word.
        if (!items.empty() && items.back().run == run && items.back().space == space) {
            items.back().text += t;
            items.back().width += w;
        } else {
            items.push_back({run, std::string(t), w, space});
        }
        lineWidth += w;
        lineHasWord = lineHasWord || !space;
    };
    // Closes the current line: drops trailing spaces, joins neighbouring items of one run into one
    // piece, and resets the state for the next line. Dropped spaces do not count in the line's
    // width.
    auto finish = [&] {
        while (!items.empty() && items.back().space) items.pop_back();
        TextLayoutLine line;
        line.top = top;
        float x = 0.0f;
        float height = 0.0f;
        for (auto& item : items) {
            // The tallest style on the line sets its height.
            height = std::max(height, measurer.LineHeight(text.runs[item.run].style.size));
            if (!line.pieces.empty() && line.pieces.back().run == item.run) {
                line.pieces.back().text += item.text;
                line.pieces.back().width += item.width;
            } else {
                line.pieces.push_back({item.run, std::move(item.text), x, item.width});
            }
            x += item.width;
        }
        line.width = x;
        // A blank line has no style to go by and takes the height of the default size. The loop
        // moved the text out of the items but left them in place, so empty() still tells the two
        // cases apart.
        line.height = items.empty() ? measurer.LineHeight(fontSize) : height;
        top += line.height;
        layout.width = std::max(layout.width, line.width);
        layout.lines.push_back(std::move(line));
        items.clear();
        lineWidth = 0.0f;
        lineHasWord = false;
    };

    for (std::size_t i = 0; i < tokens.size();) {
        const Token& tok = tokens[i];
        if (tok.kind == Kind::Newline) {
            // Runs even with nothing on the line, so two newlines in a row give a blank line, and
            // text that ends in a newline gets a blank last line.
            finish();
            ++i;
            continue;
        }
        if (tok.kind == Kind::Space) {
            // Spaces do not wrap, even beyond maxWidth; the next word does, and finish then drops
            // them.
            add(tok.run, tok.text, measure(tok.run, tok.text), true);
            ++i;
            continue;
        }
        // A word may run across style changes: the whole group wraps as one.
        std::size_t end = i;
        float groupWidth = 0.0f;
        std::vector<float> widths;
        while (end < tokens.size() && tokens[end].kind == Kind::Word) {
            widths.push_back(measure(tokens[end].run, tokens[end].text));
            groupWidth += widths.back();
            ++end;
        }
        // With maxWidth 100, 60 used and a group of 50, 110 is too much and the group moves to a
        // new line. Without a word on the line there is no break, since it would leave only a
        // blank line.
        if (wrapping && lineHasWord && lineWidth + groupWidth > maxWidth + kSlack) finish();
        // Tested again after the break: a group too wide even for its own line is split between
        // characters.
        if (wrapping && lineWidth + groupWidth > maxWidth + kSlack) {
            for (std::size_t k = i; k < end; ++k) {
                std::string_view w = tokens[k].text;
                for (std::size_t b = 0; b < w.size();) {
                    // The min keeps a cut-off sequence at the end of the word from making b run
                    // past it.
                    const std::size_t n = std::min(w.size() - b, CodepointBytes(static_cast<unsigned char>(w[b])));
                    const std::string_view ch = w.substr(b, n);
                    const float cw = measure(tokens[k].run, ch);
                    // A line takes at least one character, even one wider than maxWidth; otherwise
                    // a very narrow width would yield only empty lines.
                    if (lineHasWord && lineWidth + cw > maxWidth + kSlack) finish();
                    add(tokens[k].run, ch, cw, false);
                    b += n;
                }
            }
        } else {
            for (std::size_t k = i; k < end; ++k) add(tokens[k].run, tokens[k].text, widths[k - i], false);
        }
        i = end;
    }
    finish();
    layout.height = top;
    return layout;
}

}  // namespace engine
